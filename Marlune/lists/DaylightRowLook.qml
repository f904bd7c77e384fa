import QtQuick
import Marlune.Lists

// A channel row in the Daylight looks, fed by its delegate. In a file of its own, loaded by URL, so that
// a start loads only the active look's row files and the others load when the look changes.
DaylightChannelRow {
    required property ChannelRowDelegate rowItem
    name: rowItem.daylightName
    cover: rowItem.cover
    coverIsAlbumArt: rowItem.coverIsAlbumArt
    badge: rowItem.badge
    subtitle: rowItem.daylightSubtitle
    isPlaying: rowItem.isPlaying
    isFavorite: rowItem.isFavorite
    streamURL: rowItem.streamURL
    ownsContextMenu: rowItem.ownsContextMenu
    hasMoveActions: rowItem.canMoveUp || rowItem.canMoveDown
    canMoveUp: rowItem.canMoveUp
    canMoveDown: rowItem.canMoveDown
    onPlay: rowItem.select()
    onToggleFavorite: rowItem.toggle()
    onMoveUp: rowItem.moveUp()
    onMoveDown: rowItem.moveDown()
    onSecondaryClick: (x, y) => rowItem.openListMenu(x, y)
}
