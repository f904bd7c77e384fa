import QtQuick
import Marlune.Lists

// A channel row in the classic look, fed by its delegate (see DaylightRowLook).
ClassicChannelRow {
    required property ChannelRowDelegate rowItem
    logoURL: rowItem.logoURL
    title: rowItem.title
    subtitle: rowItem.subtitle
    shimmer: rowItem.shimmer
    isPlaying: rowItem.isPlaying
    isFavorite: rowItem.isFavorite
    listStyle: rowItem.list ? rowItem.list.classicListStyle : true
    channelId: rowItem.channelId
    deferred: rowItem.list ? rowItem.list.deferred : null
}
