#pragma once
// Where a chosen channel plays: on the cast receiver while casting is connected, else on the Sonos
// speaker while Sonos output is on and a speaker is chosen, else on this computer. Every request to
// play a channel (rows, pages, skipping, auto-play, widget, resume) comes through playChannel, which
// also clears the window's search text. activeChannel answers what plays now, wherever it plays.
// Main thread only.

#include "Marlune/model/Records.h"

#include <functional>
#include <optional>

namespace marlune::streamserver {
class CastManager;
}

namespace marlune::app {

class MarluneServerStore;
class PlayerManager;
class SpeakerOutput;
class WindowState;

class PlaybackRouter {
public:
    // The cast route's hand-over of a channel and its track. The cast state holder sends nothing
    // itself, so the app leaves this empty.
    using CastHandOff = std::function<void(const Channel &, const std::optional<ResolvedTrack> &)>;
    struct Targets {
        PlayerManager &player;
        streamserver::CastManager &castManager;
        SpeakerOutput &speakers;
        MarluneServerStore &marluneStore;
        WindowState &state;
        std::function<std::optional<ResolvedTrack>(const Channel &)> resolveTrack;
        CastHandOff castHandOff;
    };
    explicit PlaybackRouter(Targets targets) : targets_(std::move(targets)) {}

    void playChannel(Channel channel);
    std::optional<Channel> activeChannel() const;
    // Resolves the channel's track and hands both to the cast route after this returns.
    void handOffToCast(const Channel &channel);

private:
    Targets targets_;
};

} // namespace marlune::app
