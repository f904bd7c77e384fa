#pragma once

#include "MediaPlayer.h"

#include <QStringList>
#include <QThreadPool>

#include <mutex>

struct libvlc_instance_t;
struct libvlc_media_player_t;

namespace marlune::app {

// The one libVLC instance of the process, its log routing, and the release of players off the
// main thread (libvlc_media_player_stop joins the input thread and may take a while).
class VlcEngine final : public MediaPlayerFactory {
public:
    // Instance arguments; only effective before the first call of shared() (tests pick the audio
    // output here).
    static void setArguments(const QStringList &arguments);
    // The arguments every instance starts with, before those set above.
    static QStringList baseArguments();
    static VlcEngine &shared();

    // libVLC starts on the first call (it loads its plugins, which can take a second without their
    // cache): the window shows before anything plays. Null when libVLC could not start.
    libvlc_instance_t *instance();
    std::unique_ptr<MediaPlayer> create(const QUrl &url, const QStringList &options) override;

    // Stops and releases a player on a worker thread.
    void releaseLater(libvlc_media_player_t *player);
    // Blocks until every pending release has finished.
    void waitForReleases();

private:
    explicit VlcEngine(QStringList arguments);
    QStringList arguments_;
    std::once_flag started_;
    libvlc_instance_t *instance_ = nullptr;
    QThreadPool releasePool_;
};

// Replaces every URL in a libVLC log line: provider stream URLs carry the password in their path.
QString redactVlcLogLine(const QString &line);

} // namespace marlune::app
