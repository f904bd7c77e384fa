/*
 * Fetches pictures through a LogoSession and turns the bytes into images, a dark-ink flag or a
 * tint colour. The two load functions share one coroutine, which tries one or two addresses in
 * turn and decodes on a worker thread. The tint path fetches once, then shrinks, averages and
 * recolours the picture. A process-wide table of plain-http servers, filled by
 * setPlainHttpServers, decides whether an https attempt comes first, so it has to be set before
 * the loads it should affect. The pixel and colour functions at the end depend only on their
 * arguments.
 */
#include "Marlune/model/RemoteImage.h"

#include "Marlune/model/LogoSession.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace marlune::app {

namespace {

bool loadable(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Longest side an image is decoded at: logos and artwork are shown far smaller, and decoding a
// huge image at full size on the main thread would stall the interface.
constexpr int kMaxDecodedSide = 1024;
// Side the artwork is reduced to before its colours are averaged.
constexpr int kTintSampleSide = 64;

// The first image of the data (scaled down when larger than kMaxDecodedSide), or a null image.
QImage decodeFirst(const QByteArray &bytes) {
    QBuffer buffer;
    // The data must be set before opening, since QBuffer ignores setData while it is open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size comes from the reader before any pixels are decoded, so a huge picture is never
    // unpacked in full when its format reports one. A 4096x1 strip would scale to 1024x0;
    // expandedTo makes that 1024x1.
    if (size.isValid() && std::max(size.width(), size.height()) > kMaxDecodedSide)
        reader.setScaledSize(
            size.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

RemoteImage decodeBody(QByteArray body, bool withInk) {
    RemoteImage out;
    QImage image = decodeFirst(body);
    // Leaves the image empty, which fetchImage takes as a failed attempt.
    if (image.isNull()) return out;
    // Must run before the move below, which empties the local image.
    if (withInk) out.isDarkInk = isDarkInkLogo(image);
    out.image = std::move(image);
    return out;
}

// Maps each owner to the origins it registered, so one owner replacing its list leaves the others'
// entries alone. There is no lock, hence main thread only.
QHash<QString, QStringList> &plainHttpServers() {
    static QHash<QString, QStringList> servers;
    return servers;
}

// Scheme, host and port, which identify a server.
QString origin(const QUrl &url) {
    return url.scheme().toLower() + u"://" + url.host().toLower() + u':' +
           QString::number(url.port(url.scheme().toLower() == u"https" ? 443 : 80));
}

bool onPlainHttpServer(const QUrl &url) {
    const QString key = origin(url);
    for (const QStringList &list : std::as_const(plainHttpServers()))
        if (list.contains(key)) return true;
    return false;
}

// Decodes on a worker thread: a large picture must not stall the window while it decodes.
QCoro::Task<RemoteImage> fetchImage(QString text, LogoSession *session, bool withInk) {
    if (text.isEmpty()) co_return RemoteImage{};
    if (!session) session = &LogoSession::shared();
    // The session may be destroyed while this coroutine is suspended, so the guard is checked
    // after each wait before anything else is done.
    const QPointer<LogoSession> guard(session);
    struct Attempt {
        QUrl url;
        std::chrono::milliseconds connectTimeout;
    };
    QList<Attempt> attempts;
    const QUrl given = outsideUrl(text);
    if (!loadable(given)) co_return RemoteImage{};
    if (given.scheme().toLower() == u"http" && !onPlainHttpServer(given)) {
        QUrl secure = given;
        secure.setScheme(QStringLiteral("https"));
        attempts.append({secure, kUpgradeConnectTimeout});
    }
    attempts.append({given, std::chrono::milliseconds{0}});
    for (const Attempt &attempt : std::as_const(attempts)) {
        const HttpResult result = co_await session->fetch(attempt.url, {}, attempt.connectTimeout);
        if (!guard) co_return RemoteImage{};
        // A failed fetch moves on to the next address. So does a body that does not decode, such
        // as an HTML page answered over https.
        if (!result) continue;
        // The status is not looked at: a body that is an image is the answer.
        // The future is made outside the co_await: GCC 12 frees temporaries of a co_await
        // expression twice.
        QFuture<RemoteImage> decoding = QtConcurrent::run(&decodeBody, result->body, withInk);
        RemoteImage decoded = co_await decoding;
        if (!guard) co_return RemoteImage{};
        if (decoded.image) co_return decoded;
    }
    co_return RemoteImage{};
}

} // namespace

void setPlainHttpServers(const QString &owner, const QStringList &baseURLs) {
    QStringList origins;
    for (const QString &base : baseURLs) {
        const QUrl url(base);
        // Only http bases are kept, since an https address is never upgraded and needs no entry.
        if (url.isValid() && url.scheme().toLower() == u"http" && !url.host().isEmpty())
            origins.append(origin(url));
    }
    // An empty list removes the owner, so its servers are tried over https again unless another
    // owner lists them.
    if (origins.isEmpty())
        plainHttpServers().remove(owner);
    else
        plainHttpServers().insert(owner, origins);
}

QCoro::Task<std::optional<QImage>> loadRemoteImage(QString url, LogoSession *session) {
    co_return (co_await fetchImage(std::move(url), session, false)).image;
}

QCoro::Task<RemoteImage> loadRemoteCGImage(QString url, LogoSession *session) {
    co_return co_await fetchImage(std::move(url), session, true);
}

QCoro::Task<std::optional<QColor>> artworkTint(QUrl url, LogoSession *session) {
    if (!loadable(url)) co_return std::nullopt;
    if (!session) session = &LogoSession::shared();
    const QPointer<LogoSession> guard(session);
    const HttpResult result = co_await session->fetch(url);
    if (!guard || !result) co_return std::nullopt;
    QImage image = decodeFirst(result->body);
    if (image.isNull()) co_return std::nullopt;
    // At most 64x64 pixels remain to be averaged. The aspect ratio can be ignored because only the
    // colours matter, and a short side is not enlarged: 300x40 becomes 64x40.
    if (image.width() > kTintSampleSide || image.height() > kTintSampleSide)
        image =
            image.scaled(std::min(image.width(), kTintSampleSide), std::min(image.height(), kTintSampleSide),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto average = averageColor(image);
    if (!average) co_return std::nullopt;
    co_return tintFromAverage(*average);
}

bool isDarkInkLogo(const QImage &image) {
    if (image.isNull()) return false;
    QImage bitmap(16, 16, QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull()) return false;
    // A new QImage holds undefined pixels; without the fill, leftovers would show through the
    // logo's transparent parts.
    bitmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(0, 0, 16, 16), image);
    }
    int opaque = 0, transparent = 0;
    double luminanceSum = 0;
    for (int y = 0; y < 16; ++y) {
        const uchar *row = bitmap.constScanLine(y);
        for (int x = 0; x < 16; ++x) {
            const uchar *px = row + x * 4;
            const double a = px[3] / 255.0;
            // Premultiplied channels are divided by alpha to recover the ink's real colour. The
            // 0.2 floor (alpha 51 of 255) keeps faint edge pixels from counting as ink and the
            // division away from zero.
            if (a >= 0.2) {
                ++opaque;
                luminanceSum += 0.2126 * (px[0] / 255.0) / a + 0.7152 * (px[1] / 255.0) / a +
                                0.0722 * (px[2] / 255.0) / a;
            } else {
                ++transparent;
            }
        }
    }
    const int counted = opaque + transparent;
    // The first test also protects the division by opaque. With 60 inked pixels of 256, 77% is
    // transparent: black ink averages 0 and passes, white ink averages 1 and fails.
    return opaque > 3 && double(transparent) / counted >= 0.25 && luminanceSum / opaque < 0.22;
}

std::optional<RGB> averageColor(const QImage &image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    // In premultiplied form, transparent areas add nothing to the sums but still count in n, so
    // they darken the average: half white and half clear gives about 0.5 per channel.
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sum[4] = {0, 0, 0, 0};
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar *row = pixels.constScanLine(y);
        for (int x = 0; x < pixels.width(); ++x)
            for (int c = 0; c < 4; ++c)
                sum[c] += row[x * 4 + c];
    }
    const double n = double(pixels.width()) * pixels.height();
    // The average lands in one 8-bit pixel before it is read back.
    auto channel = [&](int c) { return std::round(sum[c] / n) / 255.0; };
    return RGB{channel(0), channel(1), channel(2)};
}

// Takes channels from 0 to 1 and returns the hue as a fraction of a full turn. For (1, 0, 0.5) the
// red branch gives -0.5, divided by 6 about -0.083, and adding one turn makes it 0.917.
HSB rgbToHSB(double r, double g, double b) {
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    double h = 0;
    // Greys have no spread between channels; they keep hue 0 and avoid dividing by zero.
    if (delta != 0) {
        if (r == max)
            h = std::fmod((g - b) / delta, 6.0);
        else if (g == max)
            h = (b - r) / delta + 2;
        else
            h = (r - g) / delta + 4;
        h /= 6;
        if (h < 0) h += 1;
    }
    return HSB{h, max != 0 ? delta / max : 0, max};
}

QColor tintFromAverage(const RGB &average) {
    // An average of (0.2, 0.1, 0.1) has saturation 0.5 and brightness 0.2, which become 0.95 and
    // 0.35. A pure grey gets saturation 0.15 at hue 0, a faint red.
    const HSB hsb = rgbToHSB(average.r, average.g, average.b);
    return QColor::fromHsvF(float(hsb.h), float(std::min(hsb.s * 1.6 + 0.15, 1.0)),
                            float(std::min(std::max(hsb.b, 0.35), 0.7)), 1.0f);
}

} // namespace marlune::app
