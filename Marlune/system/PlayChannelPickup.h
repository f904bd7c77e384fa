#pragma once
// The main window's side of a "Play Channel" request. It holds at most one channel id: a pickup
// takes the pending id from the app group while it holds none, and answers the channel to play once
// a channel with exactly that id is known. An id that matches nothing yet is kept for the next
// pickup (the channel lists may still be loading), until a newer request replaces it.
// Main thread only.

#include "Marlune/model/Records.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace marlune::app {

class WidgetBridge;

class PlayChannelPickup {
public:
    explicit PlayChannelPickup(WidgetBridge &bridge) : bridge_(bridge) {}

    // The channel to play now (the held id is then dropped), or nullopt.
    std::optional<Channel> pickUp(const QList<Channel> &allChannels);
    // The same, asking for the channels only while an id is held (they can be many).
    std::optional<Channel> pickUpWhenHeld(const std::function<QList<Channel>()> &allChannels);
    // A newer request was stored: a held id, which matched no channel, gives way to it.
    void requestArrived() { held_.reset(); }
    const std::optional<QString> &heldId() const { return held_; }

private:
    WidgetBridge &bridge_;
    std::optional<QString> held_;
};

} // namespace marlune::app
