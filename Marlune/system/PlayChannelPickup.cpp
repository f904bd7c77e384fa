/*
 * Matches the play request waiting in the app group against the caller's channels, with held_
 * carrying an unmatched id from one call to the next.
 */
#include "Marlune/system/PlayChannelPickup.h"

#include "Marlune/system/WidgetBridge.h"

namespace marlune::app {

std::optional<Channel> PlayChannelPickup::pickUp(const QList<Channel> &allChannels) {
    if (!held_) held_ = bridge_.takePendingPlay();
    if (!held_) return std::nullopt;
    for (const Channel &channel : allChannels) {
        if (channel.id == *held_) {
            held_.reset();
            return channel;
        }
    }
    return std::nullopt;
}

std::optional<Channel> PlayChannelPickup::pickUpWhenHeld(const std::function<QList<Channel>()> &allChannels) {
    if (!held_) held_ = bridge_.takePendingPlay();
    if (!held_) return std::nullopt;
    // held_ is filled by now, so pickUp() does not ask the store again.
    return pickUp(allChannels());
}

} // namespace marlune::app
