import QtQuick
import Marlune.Ui
import Marlune.Nowplaying

// The now-playing sheet's paper look (see DaylightSheetLook).
Rectangle {
    id: root
    required property NowPlayingSheet sheet
    color: Theme.ground
    PaperNowPlayingLayout {
        width: Math.min(540, parent.width)
        height: parent.height
        anchors.horizontalCenter: parent.horizontalCenter
        presenter: root.sheet.presenter
        roomsButton: root.sheet.roomsButton
    }
}
