import QtQuick
import Marlune.Nowplaying

// The now-playing sheet's Daylight look: the frame over its backdrop. In a file of its own, loaded by
// URL, so that only the active look's now-playing files load.
Item {
    id: root
    required property NowPlayingSheet sheet
    DaylightBackdrop { anchors.fill: parent; presenter: root.sheet.presenter }
    DaylightNowPlayingFrame {
        width: Math.min(540, parent.width)
        height: parent.height
        anchors.horizontalCenter: parent.horizontalCenter
        presenter: root.sheet.presenter
        roomsButton: root.sheet.roomsButton
    }
}
