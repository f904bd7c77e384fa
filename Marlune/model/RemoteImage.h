#pragma once
// Logos and artwork for the views, fetched through the shared logo session (cache-first). Only
// http and https URLs load, bodies are capped in size, and nothing throws or logs: every failure
// answers nullopt / false. An "http://" URL is tried as "https://" first, then unchanged.
// Main thread only.

#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace marlune::app {

class LogoSession;

struct RemoteImage {
    std::optional<QImage> image;
    bool isDarkInk = false; // dark ink on a mostly transparent ground (choose a light plate)
};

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
