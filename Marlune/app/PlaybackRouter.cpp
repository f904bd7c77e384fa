/*
 * Sends a chosen channel to one of three outputs and reports which channel is playing. playChannel
 * tries cast, then speakers, then the local player, and stops the local player before using either
 * of the first two. activeChannel asks in another order: local player, speakers, cast.
 */
#include "Marlune/app/PlaybackRouter.h"

#include "Marlune/app/SpeakerOutput.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/streamserver/CastManager.h"

#include <QPointer>

namespace marlune::app {

void PlaybackRouter::playChannel(Channel channel) {
    // A saved library song plays from the server address and login configured now.
    if (channel.id.startsWith(u"mrl-")) channel = targets_.marluneStore.refreshedChannel(channel);
    targets_.state.setSearchText({});
    if (targets_.castManager.isConnected()) {
        targets_.player.stop();
        handOffToCast(channel);
        return;
    }
    SpeakerOutput &speakers = targets_.speakers;
    // Both conditions must hold; with output on but no speaker chosen, the channel plays locally.
    if (speakers.enabled() && speakers.hasActiveSpeaker()) {
        targets_.player.stop();
        speakers.playOnActiveSpeaker(channel);
        return;
    }
    targets_.player.play(channel);
}

void PlaybackRouter::handOffToCast(const Channel &channel) {
    const std::optional<ResolvedTrack> track =
        targets_.resolveTrack ? targets_.resolveTrack(channel) : std::nullopt;
    if (!targets_.castHandOff) return;
    // The hand-over, channel and track are captured by value, since the caller's channel may be
    // gone when the queued call runs.
    QMetaObject::invokeMethod(
        &targets_.castManager, [handOff = targets_.castHandOff, channel, track] { handOff(channel, track); },
        Qt::QueuedConnection);
}

std::optional<Channel> PlaybackRouter::activeChannel() const {
    if (const auto &local = targets_.player.currentChannel()) return local;
    if (targets_.speakers.enabled())
        if (auto speaker = targets_.speakers.playingChannel()) return speaker;
    return targets_.castManager.activeChannel();
}

} // namespace marlune::app
