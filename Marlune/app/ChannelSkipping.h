#pragma once
// "Next" and "previous" for live channels: the core's "channel.toSkipIndex" picks the channel
// (cycling, favourites first) from favourite keys; this side maps channels to keys and the answer
// back to a channel. Without a usable answer it skips nowhere while something is current (a broken
// core never moves playback to an arbitrary channel), else it answers the first channel.

#include "Marlune/model/JsonCoding.h"
#include "Marlune/model/Records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlune::app {

struct SkipIndexParams {
    int direction = 1;
    std::optional<QString> currentId; // left out of the JSON when absent
    QStringList allIds;
    QStringList favoriteIds;
};
void to_json(Json &j, const SkipIndexParams &params);

std::optional<Channel> channelToSkip(int direction, const std::optional<Channel> &current,
                                     const QList<Channel> &channels, const QStringList &favoriteIds);

} // namespace marlune::app
