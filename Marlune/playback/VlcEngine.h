#pragma once

#include "MediaPlayer.h"

#include <QStringList>
#include <QThreadPool>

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
    static VlcEngine &shared();

    libvlc_instance_t *instance() const { return instance_; }
    std::unique_ptr<MediaPlayer> create(const QUrl &url, const QStringList &options) override;

    // Stops and releases a player on a worker thread.
    void releaseLater(libvlc_media_player_t *player);
    // Blocks until every pending release has finished.
    void waitForReleases();

private:
    explicit VlcEngine(const QStringList &arguments);
    libvlc_instance_t *instance_ = nullptr;
    QThreadPool releasePool_;
};

// Replaces every URL in a libVLC log line: provider stream URLs carry the password in their path.
QString redactVlcLogLine(const QString &line);

} // namespace marlune::app
