import QtQuick
import Marlune.Ui

// The back bar of a page pushed inside the settings: "‹ Settings" above the page (the children).
Item {
    id: root
    default property alias page: pageBox.data
    readonly property Item pageArea: pageBox
    signal back()

    Item {
        id: bar
        width: parent.width
        height: backLabel.implicitHeight + 24
        Row {
            id: backLabel
            objectName: "backButton"
            x: 18
            y: 16
            spacing: 4
            Accessible.role: Accessible.Button
            Accessible.name: "Back to Settings"
            Accessible.onPressAction: root.back()
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.left"
                size: 13
                color: Theme.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Settings"
                color: Theme.accent
                font: Theme.systemFont(13)
            }
            TapHandler { onTapped: root.back() }
        }
    }
    Item {
        id: pageBox
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
