#pragma once
// Logos and artwork for the views, fetched through the shared logo session (cache-first). Only
// http and https URLs load, bodies are capped in size, and nothing throws or logs: every failure
// answers nullopt / false. An "http://" URL is tried as "https://" first (giving up after
// kUpgradeConnectTimeout of connecting), then unchanged; one on a server the user configured
// with "http://" is fetched as it is. Main thread only.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace marlune::app {

class LogoSession;

struct RemoteImage {
    std::optional<QImage> image;
    bool isDarkInk = false; // dark ink on a mostly transparent ground (choose a light plate)
};

// How long an https attempt of an "http://" address may take to connect: a plain-http server
// often never answers the TLS handshake.
inline constexpr std::chrono::milliseconds kUpgradeConnectTimeout{3000};

// The servers `owner` knows the user configured with a plain "http://" address (a home media
// server): images from them are not tried over https first. Replaces the owner's earlier list.
void setPlainHttpServers(const QString &owner, const QStringList &baseURLs);

QCoro::Task<std::optional<QImage>> loadRemoteImage(QString url, LogoSession *session = nullptr);
QCoro::Task<RemoteImage> loadRemoteCGImage(QString url, LogoSession *session = nullptr);
QCoro::Task<std::optional<QColor>> artworkTint(QUrl url, LogoSession *session = nullptr);

bool isDarkInkLogo(const QImage &image);
struct RGB {
    double r, g, b;
};
struct HSB {
    double h, s, b;
};
std::optional<RGB> averageColor(const QImage &image);
HSB rgbToHSB(double r, double g, double b);
// The tint of an average colour: its hue, saturation*1.6+0.15 (max 1), brightness in [0.35, 0.7].
QColor tintFromAverage(const RGB &average);

} // namespace marlune::app
