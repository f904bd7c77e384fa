#include "Marlune/model/LogoSession.h"

#include "Marlune/platform/LoginQuery.h"
#include "Marlune/platform/Paths.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace marlune::app {

namespace {

// Whether a body is a picture (by its first bytes): a server may answer 200 with an error page or
// a JSON error for an album without art, which must not stand in for the picture.
bool isImage(const QByteArray &body) {
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

// Copies an earlier version kept under addresses with a login in them: the keys alone replay it.
void removeEntriesWithLogins(const QString &dir) {
    const QNetworkDiskCache reader;
    QDirIterator it(dir, {QStringLiteral("*.d")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QUrl url = reader.fileMetaData(path).url();
        if (url.isValid() && withoutLoginItems(url) != url) QFile::remove(path);
    }
}

} // namespace

LogoSession::LogoSession(QString diskCacheDir, QObject *parent)
    : QObject(parent), nam_(std::make_unique<QNetworkAccessManager>()) {
    // The cache is kept by hand rather than through the access manager, so that a stored copy is
    // served whatever its expiry and whatever the server's cache headers say.
    diskCache_ = new QNetworkDiskCache(this);
    diskCache_->setCacheDirectory(diskCacheDir);
    diskCache_->setMaximumCacheSize(kDiskBytes);
    http_ = std::make_unique<HttpClient>(nam_.get());
    http_->setRequestHook([](QNetworkRequest &request) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    });
    memory_.setMaxCost(kMemoryBytes);
    sweep_ = QtConcurrent::run(&removeEntriesWithLogins, diskCacheDir);
}

LogoSession::~LogoSession() {
    sweep_.waitForFinished();
}

LogoSession &LogoSession::shared() {
    static auto *session = new LogoSession(paths::cacheDir() + u"/logos");
    return *session;
}

std::optional<HttpResponse> LogoSession::readDisk(const QUrl &url) {
    const QNetworkCacheMetaData meta = diskCache_->metaData(url);
    if (!meta.isValid()) return std::nullopt;
    std::unique_ptr<QIODevice> device(diskCache_->data(url));
    if (!device) return std::nullopt;
    HttpResponse response;
    response.status = meta.attributes().value(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto &[name, value] : meta.rawHeaders())
        response.headers.append({name, value});
    response.body = device->readAll();
    if (!isImage(response.body)) {
        // Kept by an earlier version, which stored error pages too.
        device.reset();
        diskCache_->remove(url);
        return std::nullopt;
    }
    return response;
}

bool LogoSession::storeOnDisk(const QUrl &url, const HttpResponse &response) {
    QNetworkCacheMetaData meta;
    meta.setUrl(url);
    meta.setSaveToDisk(true);
    QNetworkCacheMetaData::RawHeaderList headers;
    for (const auto &[name, value] : response.headers)
        headers.append({name, value});
    meta.setRawHeaders(headers);
    meta.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute, response.status}});
    QIODevice *device = diskCache_->prepare(meta);
    if (!device) return false;
    if (device->write(response.body) != response.body.size()) {
        diskCache_->remove(url);
        return false;
    }
    diskCache_->insert(device);
    return true;
}

QCoro::Task<HttpResult> LogoSession::fetch(QUrl url, CancelToken cancel,
                                           std::chrono::milliseconds connectTimeout) {
    // Kept under the address without its login, which must never reach the disk; the login does
    // not change which image the server answers.
    QStringList secrets;
    const QUrl cached = withoutLoginItems(url, &secrets);
    const QString key = cached.toString(QUrl::FullyEncoded);
    if (const HttpResponse *hit = memory_.object(key)) co_return *hit;
    if (auto stored = readDisk(cached)) {
        memory_.insert(key, new HttpResponse(*stored), std::max<qsizetype>(1, stored->body.size()));
        co_return *stored;
    }

    HttpRequest request{url};
    request.acceptAnyStatus = true;
    request.maxBodyBytes = kMaxBodyBytes;
    request.connectTimeout = connectTimeout;
    // Logos are public and often moved to plain http; an address that signs in never is.
    if (!carriesLogin(url)) request.redirects = HttpRequest::Redirects::Any;
    const QPointer<LogoSession> self(this);
    HttpResult result = co_await http_->send(std::move(request), std::move(cancel));
    // Only successful answers that are pictures are kept: an error must not stand in for the logo
    // forever.
    if (self && result && result->status >= 200 && result->status <= 299 && isImage(result->body)) {
        HttpResponse kept = *result;
        // A header that echoes the address (Content-Location, say) would carry the login too.
        kept.headers.removeIf([&](const auto &header) {
            return std::any_of(secrets.cbegin(), secrets.cend(), [&](const QString &secret) {
                return header.second.contains(secret.toUtf8()) ||
                       header.second.contains(QUrl::toPercentEncoding(secret));
            });
        });
        storeOnDisk(cached, kept);
        memory_.insert(key, new HttpResponse(*result), std::max<qsizetype>(1, result->body.size()));
    }
    co_return result;
}

} // namespace marlune::app

#include "moc_LogoSession.cpp"
