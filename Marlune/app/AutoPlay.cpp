/*
 * Decides whether a channel may start by itself and starts it. autoPlay() gathers a snapshot of
 * the player, cast, speaker and clock state, lets the pure decideAutoPlay() judge it, and on
 * "fire" plays through the router, then sets the tab and the scroll target.
 * handlePendingWidgetPlay() skips those guards, since a request is an explicit wish.
 */
#include "Marlune/app/AutoPlay.h"

#include "Marlune/app/PlaybackRouter.h"
#include "Marlune/app/SpeakerOutput.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/model/TabRules.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/streamserver/CastManager.h"
#include "Marlune/system/PlayChannelPickup.h"

#include <QLoggingCategory>

namespace marlune::app {

namespace {

Q_LOGGING_CATEGORY(lcAutoPlay, "marlune.app", QtInfoMsg)

std::optional<Channel> firstWithId(const QList<Channel> &channels, const QString &id) {
    // With duplicate ids the earliest entry wins, so the order of the channel list matters.
    for (const Channel &channel : channels)
        if (channel.id == id) return channel;
    return std::nullopt;
}

} // namespace

AutoPlayDecision decideAutoPlay(const AutoPlayInputs &in) {
    // The first guard that holds gives the answer, so a missing channel is reported even while
    // something plays.
    if (!in.channelFound) return AutoPlayDecision::noChannel;
    if (in.playingLocally) return AutoPlayDecision::playingLocally;
    // A connected cast without a channel does not hold auto-play back.
    if (in.castConnected && in.castHasChannel) return AutoPlayDecision::casting;
    if (in.speakerActive) return AutoPlayDecision::speakerActive;
    // The limit itself still counts as too soon: after exactly 1800 s the answer is tooSoon, one
    // millisecond later it is fire. A clock set back gives a negative span, which also holds
    // auto-play back.
    if (in.sinceLastFire <= kAutoPlayInterval) return AutoPlayDecision::tooSoon;
    return AutoPlayDecision::fire;
}

std::optional<Channel> AutoPlay::autoPlayChannel() const {
    const QString id = sources_.settings.settings().autoPlayChannelId;
    if (id.isEmpty()) return std::nullopt;
    return firstWithId(sources_.allChannels(), id);
}

bool AutoPlay::autoPlay(const QString &reason) {
    const std::optional<Channel> channel = autoPlayChannel();
    const QDateTime now = sources_.clock.now();
    AutoPlayInputs inputs;
    inputs.channelFound = channel.has_value();
    inputs.playingLocally = sources_.player.currentChannel().has_value();
    inputs.castConnected = sources_.castManager.isConnected();
    inputs.castHasChannel = sources_.castManager.activeChannel().has_value();
    inputs.speakerActive = sources_.speakers.hasActiveSpeaker();
    // Before the first firing the span is the largest possible value, so the interval guard lets
    // it pass.
    inputs.sinceLastFire =
        lastFireAt_ ? std::chrono::milliseconds(lastFireAt_->msecsTo(now)) : std::chrono::milliseconds::max();
    // Past this line the channel is present, because "fire" requires channelFound; the
    // dereferences below rely on it.
    if (decideAutoPlay(inputs) != AutoPlayDecision::fire) return false;

    lastFireAt_ = now;
    qCInfo(lcAutoPlay).noquote()
        << QStringLiteral("[AutoPlay] firing (%1): '%2' (id=%3)").arg(reason, channel->name, channel->id);
    sources_.router.playChannel(*channel);
    sources_.state.setActiveTab(LogoCache::isMusicChoice(channel->name) ? tabs::kMusic : tabs::kSatellite);
    sources_.state.setResumeScrollId(channel->id);
    return true;
}

void AutoPlay::handlePendingWidgetPlay() {
    // No channel comes back while there is nothing to play yet, so this can be called again
    // whenever the lists change.
    const std::optional<Channel> channel = sources_.pickup.pickUpWhenHeld(sources_.allChannels);
    if (!channel) return;
    sources_.state.setActiveTab(sources_.requestedChannelTab(*channel));
    sources_.state.setResumeScrollId(channel->id);
    // Asking for what plays already leaves it playing: the router, like a row, would stop it.
    if (const std::optional<Channel> active = sources_.router.activeChannel();
        active && active->id == channel->id)
        return;
    sources_.router.playChannel(*channel);
}

} // namespace marlune::app
