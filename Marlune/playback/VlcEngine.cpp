#include "VlcEngine.h"

#include "VlcPlayer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>

#include <vlc/vlc.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

Q_LOGGING_CATEGORY(lcVlc, "marlune.playback.vlc")

namespace marlune::app {

namespace {
QMutex argumentsMutex;
QStringList configuredArguments;

void logHandler(void *, int level, const libvlc_log_t *, const char *format, va_list args) {
    if (level < LIBVLC_ERROR || !lcVlc().isWarningEnabled()) return;
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    qCWarning(lcVlc).noquote() << redactVlcLogLine(QString::fromUtf8(buffer));
}
} // namespace

QString redactVlcLogLine(const QString &line) {
    static const QRegularExpression url(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s'"]*)"));
    // "cannot connect to host:port" names the provider's host without a URL around it.
    static const QRegularExpression hostPort(
        QStringLiteral(R"(\b(?=[A-Za-z0-9.\-]*[A-Za-z.])[A-Za-z0-9][A-Za-z0-9.\-]*:\d{1,5}\b)"));
    QString out = line;
    out.replace(url, QStringLiteral("<redacted-url>"));
    return out.replace(hostPort, QStringLiteral("<redacted-host>"));
}

void VlcEngine::setArguments(const QStringList &arguments) {
    QMutexLocker lock(&argumentsMutex);
    configuredArguments = arguments;
}

QStringList VlcEngine::baseArguments() {
    // The SoX resampler passes the audio through untouched while the stream's clock needs no
    // correction; libVLC's default one filters every sample even then (about 2.5 % of a core).
    // libVLC's PulseAudio output starts its stream once the audio handed to it covers the time
    // to the first sample's due date, so the sound starts that much early; from 40 ms on, libVLC
    // then slows it down for several seconds through the variable-rate resampler (2-2.5 % of a
    // core) to catch up. Decoders hand over their first samples 35-90 ms before they are due
    // (MP3 about two frames, AAC one and a half): scheduling the audio 50 ms earlier keeps that
    // under 40 ms. libVLC lengthens the caching by as much, so the buffer stays as asked.
    return {QStringLiteral("--no-video"), QStringLiteral("--no-xlib"),
            QStringLiteral("--audio-resampler=soxr"), QStringLiteral("--audio-desync=-50")};
}

VlcEngine &VlcEngine::shared() {
    // Kept for the life of the process; pending releases are awaited when the application ends.
    static VlcEngine *engine = [] {
        QStringList arguments;
        {
            QMutexLocker lock(&argumentsMutex);
            arguments = configuredArguments;
        }
        auto *created = new VlcEngine(arguments);
        qAddPostRoutine([] { VlcEngine::shared().waitForReleases(); });
        return created;
    }();
    return *engine;
}

VlcEngine::VlcEngine(QStringList arguments) : arguments_(std::move(arguments)) {
    releasePool_.setMaxThreadCount(2);
    releasePool_.setExpiryTimeout(5000);
}

libvlc_instance_t *VlcEngine::instance() {
    std::call_once(started_, [this] {
        QStringList all = baseArguments();
        all += arguments_;
        std::vector<QByteArray> bytes;
        for (const auto &a : all)
            bytes.push_back(a.toUtf8());
        std::vector<const char *> argv;
        for (const auto &b : bytes)
            argv.push_back(b.constData());
        instance_ = libvlc_new(int(argv.size()), argv.data());
        if (!instance_) {
            qCCritical(lcVlc) << "libVLC could not be initialised";
            return;
        }
        libvlc_log_set(instance_, logHandler, nullptr);
    });
    return instance_;
}

std::unique_ptr<MediaPlayer> VlcEngine::create(const QUrl &url, const QStringList &options) {
    return std::make_unique<VlcPlayer>(*this, url, options);
}

void VlcEngine::releaseLater(libvlc_media_player_t *player) {
    if (!player) return;
    releasePool_.start([player] {
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
    });
}

void VlcEngine::waitForReleases() {
    releasePool_.waitForDone();
}

} // namespace marlune::app
