/*
 * Turns a step of -1 or +1 into a channel by sending favourite keys to the core and using the
 * index it answers.
 */
#include "Marlune/app/ChannelSkipping.h"

#include "Marlune/model/CoreBridge.h"

namespace marlune::app {

void to_json(Json &j, const SkipIndexParams &params) {
    j = Json::object();
    j["direction"] = params.direction;
    // The key is omitted, not written as null, when nothing is current.
    if (params.currentId) j["currentId"] = *params.currentId;
    j["allIds"] = params.allIds;
    j["favoriteIds"] = params.favoriteIds;
}

std::optional<Channel> channelToSkip(int direction, const std::optional<Channel> &current,
                                     const QList<Channel> &channels, const QStringList &favoriteIds) {
    if (channels.isEmpty()) return std::nullopt;
    SkipIndexParams params;
    params.direction = direction;
    if (current) params.currentId = channelFavoriteKey(*current);
    params.allIds.reserve(channels.size());
    // One key per channel in the same order, so an index into allIds is also an index into
    // channels.
    for (const Channel &channel : channels)
        params.allIds.append(channelFavoriteKey(channel));
    params.favoriteIds = favoriteIds;
    try {
        // A null answer fails to decode as an integer: the same fall-back as a core error.
        const auto index = CoreBridge::typedCall<qint64>("channel.toSkipIndex", params);
        // With 5 channels, 0 to 4 are usable; -1 or 5 falls through to the fall-back below.
        if (index >= 0 && index < channels.size()) return channels[qsizetype(index)];
    } catch (const std::exception &) {
    }
    if (current) return std::nullopt;
    return channels.first();
}

} // namespace marlune::app
