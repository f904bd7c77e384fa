#pragma once
// Starting a channel the user did not pick in a list. Auto-play starts the settings' auto-play
// channel at launch when nothing plays anywhere, at most once per 1800 s. A "Play Channel" request
// (the widget, `--play-channel`, the desktop action) is played as soon as its channel is listed; a
// request for the channel that already plays leaves it playing. Both go through the router and show
// the tab that holds the channel, scrolled to it. Main thread only.

#include "Marlune/model/Records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace marlune::streamserver {
class CastManager;
}

namespace marlune::app {

class Clock;
class PlayChannelPickup;
class PlaybackRouter;
class PlayerManager;
class SettingsStore;
class SpeakerOutput;
class WindowState;

// Why auto-play does nothing, or that it fires.
enum class AutoPlayDecision { fire, noChannel, playingLocally, casting, speakerActive, tooSoon };
struct AutoPlayInputs {
    bool channelFound = false;
    bool playingLocally = false;
    bool castConnected = false;
    bool castHasChannel = false;
    bool speakerActive = false;
    std::chrono::milliseconds sinceLastFire{0};
};
inline constexpr std::chrono::seconds kAutoPlayInterval{1800};
AutoPlayDecision decideAutoPlay(const AutoPlayInputs &inputs);

class AutoPlay {
public:
    struct Sources {
        SettingsStore &settings;
        PlayerManager &player;
        streamserver::CastManager &castManager;
        SpeakerOutput &speakers;
        Clock &clock;
        WindowState &state;
        PlaybackRouter &router;
        PlayChannelPickup &pickup;
        std::function<QList<Channel>()> allChannels;
        // The tab to show for a requested channel.
        std::function<int(const Channel &)> requestedChannelTab;
    };
    explicit AutoPlay(Sources sources) : sources_(std::move(sources)) {}

    // The settings' auto-play channel among all known channels.
    std::optional<Channel> autoPlayChannel() const;
    // Plays the auto-play channel when every guard lets it; answers whether it did.
    bool autoPlay(const QString &reason);
    // Takes a pending request and plays its channel once it is listed (its tab shows).
    void handlePendingWidgetPlay();

    // The distant past until auto-play first fires.
    const std::optional<QDateTime> &lastAutoPlayFireAt() const { return lastFireAt_; }

private:
    Sources sources_;
    std::optional<QDateTime> lastFireAt_;
};

} // namespace marlune::app
