#pragma once
// What plays, published outside the window: the now-playing widget record (written only when its
// content changed), the desktop's now-playing display (MPRIS, through the player) and the friends'
// presence. The track comes from the core's "track.resolve" fed with what every source knows of the
// channel (a recognition match heard on it, the Music Choice track, the look-around and feed
// entries); a personal-library song is described by its own name, artist and cover. Main thread only.

#include "Marlune/model/Records.h"

#include <functional>
#include <optional>

namespace marlune::app {

class Clock;
class FriendsStore;
class MusicChoiceStore;
class PlayerManager;
class SXMLookaroundStore;
class WidgetBridge;
class XMPlaylistStore;

// The text between a library song's artist and album in its category.
inline constexpr auto kLibrarySongSeparator = u"  \u00b7  ";
inline constexpr auto kLibrarySongChannelName = "Marlune Server";

class NowPlayingPublisher {
public:
    struct Sources {
        PlayerManager &player;
        MusicChoiceStore &mcStore;
        SXMLookaroundStore &sxmLookaroundStore;
        XMPlaylistStore &xmStore;
        FriendsStore &friendsStore;
        WidgetBridge &widgets;
        Clock &clock;
        std::function<std::optional<Channel>()> activeChannel;
    };
    explicit NowPlayingPublisher(Sources sources) : sources_(std::move(sources)) {}

    // The song a channel plays: title, artist (empty when unknown) and artwork; none when no source
    // knows it or the core fails (logged).
    std::optional<ResolvedTrack> resolveTrack(const Channel &channel) const;
    // Publishes the active channel's track to the widget, the desktop and the friends; with nothing
    // active, withdraws the widget record once.
    void refreshNowPlaying();
    // The logo the now-playing pane shows for a channel; none for a library song or an empty answer.
    std::optional<QString> nowPlayingLogoURL(const Channel &channel) const;

private:
    Sources sources_;
};

} // namespace marlune::app
