import QtQuick
import Marlune.Lists

// A channel row in the paper look, fed by its delegate (see DaylightRowLook).
PaperChannelRow {
    required property ChannelRowDelegate rowItem
    title: rowItem.title
    artURL: rowItem.artURL
    isWordmark: rowItem.isWordmark
    isPlaying: rowItem.isPlaying
    isFavorite: rowItem.isFavorite
    subtitle: rowItem.subtitle
    shimmer: rowItem.shimmer
    subtitleFades: rowItem.subtitleFades
    channelId: rowItem.channelId
    deferred: rowItem.list ? rowItem.list.deferred : null
}
