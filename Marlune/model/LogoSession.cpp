#include "Marlune/model/LogoSession.h"

#include "Marlune/platform/Paths.h"

#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QUrlQuery>

namespace marlune::app {

namespace {

const QString kTokenItem = QStringLiteral("X-Plex-Token");

// The address a logo is kept under: without the access token, which must never reach the disk.
// The token does not change which image the server answers.
QUrl cacheUrl(const QUrl &url, QByteArray *token) {
    QUrlQuery query(url);
    bool found = false;
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        if (name.compare(kTokenItem, Qt::CaseInsensitive) == 0) {
            if (token && !value.isEmpty()) *token = value.toUtf8();
            query.removeAllQueryItems(name);
            found = true;
        }
    if (!found) return url;
    QUrl stripped = url;
    stripped.setQuery(query);
    return stripped;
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
}

LogoSession::~LogoSession() = default;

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

QCoro::Task<HttpResult> LogoSession::fetch(QUrl url, CancelToken cancel) {
    QByteArray token;
    const QUrl cached = cacheUrl(url, &token);
    const QString key = cached.toString(QUrl::FullyEncoded);
    if (const HttpResponse *hit = memory_.object(key)) co_return *hit;
    if (auto stored = readDisk(cached)) {
        memory_.insert(key, new HttpResponse(*stored), std::max<qsizetype>(1, stored->body.size()));
        co_return *stored;
    }

    HttpRequest request{url};
    request.acceptAnyStatus = true;
    request.maxBodyBytes = kMaxBodyBytes;
    // Logos are public and often moved to plain http; an address that signs in never is.
    if (!carriesLogin(url)) request.redirects = HttpRequest::Redirects::Any;
    const QPointer<LogoSession> self(this);
    HttpResult result = co_await http_->send(std::move(request), std::move(cancel));
    // Only successful answers are kept: an error page must not stand in for the logo forever.
    if (self && result && result->status >= 200 && result->status <= 299) {
        HttpResponse kept = *result;
        // A header that echoes the address (Content-Location, say) would carry the token too.
        if (!token.isEmpty())
            kept.headers.removeIf([&](const auto &header) { return header.second.contains(token); });
        storeOnDisk(cached, kept);
        memory_.insert(key, new HttpResponse(*result), std::max<qsizetype>(1, result->body.size()));
    }
    co_return result;
}

} // namespace marlune::app
