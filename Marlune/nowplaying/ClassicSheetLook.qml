import QtQuick
import Marlune.Ui
import Marlune.Nowplaying

// The now-playing sheet's classic look (see DaylightSheetLook).
Rectangle {
    id: root
    required property NowPlayingSheet sheet
    color: Theme.ground
    ClassicNowPlayingLayout {
        width: Math.min(540, parent.width - 32)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 4
        anchors.bottomMargin: 20
        presenter: root.sheet.presenter
        roomsButton: root.sheet.roomsButton
    }
}
