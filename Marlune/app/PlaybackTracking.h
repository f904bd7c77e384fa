#pragma once
// Watches what playback and the now-playing sources publish and calls the window's handler when a
// value really changed: the cast connection, the three now-playing maps (Music Choice, feed,
// look-around: one refresh per changed map), the local player's current channel and the last
// channel. The first values are only remembered; equal values call nothing. Main thread only.

#include "Marlune/model/Records.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

namespace marlune::streamserver {
class CastManager;
}

namespace marlune::app {

class MusicChoiceStore;
class PlayerManager;
class SXMLookaroundStore;
class XMPlaylistStore;

class PlaybackTracking : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(bool)> onCastConnectionChange;
        std::function<void()> onLockScreenRefresh;
        std::function<void(const std::optional<Channel> &)> onCurrentChannelChange;
        std::function<void(const std::optional<Channel> &)> onLastChannelChange;
    };
    struct Sources {
        streamserver::CastManager &castManager;
        MusicChoiceStore &mcStore;
        XMPlaylistStore &xmStore;
        SXMLookaroundStore &sxmLookaroundStore;
        PlayerManager &player;
        std::function<std::optional<Channel>()> lastChannel;
    };

    PlaybackTracking(Sources sources, Callbacks callbacks, QObject *parent = nullptr);

    // The last channel may have changed (its id was stored, or a source published channels).
    void lastChannelMayHaveChanged();

private:
    void castChanged();
    void currentChannelChanged();

    Sources sources_;
    Callbacks callbacks_;
    bool castConnected_;
    QHash<QString, MCTrack> mcNowPlaying_;
    QHash<QString, XMFeedEntry> xmNowPlaying_;
    QHash<QString, SXMNowPlayingEntry> sxmNowPlaying_;
    std::optional<Channel> currentChannel_;
    std::optional<Channel> lastChannel_;
};

} // namespace marlune::app
