import QtQuick
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Nowplaying

// The Daylight now-playing column, at most 540 wide: a header with Close (not in the pane) and the
// "More" menu, the artwork square (or the lyrics), and the card.
ColumnLayout {
    id: root
    required property NowPlayingSheetPresenter presenter
    property Component roomsButton: null
    readonly property NowPlayingSheetPresenter p: presenter
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 10
        GlyphButton {
            objectName: "closeButton"
            visible: !root.p.inPane
            symbol: "chevron.down"
            glyphSize: 19
            side: 44
            color: "white"
            label: qsTr("Close")
            onClicked: root.p.close()
        }
        Item { Layout.fillWidth: true; Layout.preferredHeight: 44 }
        Item {
            id: moreButton
            objectName: "moreButton"
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("More")
            Accessible.onPressAction: menu.popup(moreButton, 0, moreButton.height)
            activeFocusOnTab: true
            Keys.onSpacePressed: menu.popup(moreButton, 0, moreButton.height)
            Keys.onReturnPressed: menu.popup(moreButton, 0, moreButton.height)
            Keys.onEnterPressed: menu.popup(moreButton, 0, moreButton.height)
            FocusRing { radius: Math.min(width, height) / 2 }
            Rectangle { anchors.fill: parent; radius: 22; color: Qt.rgba(1, 1, 1, 0.16) }
            SymbolIcon { anchors.centerIn: parent; symbol: "ellipsis"; size: 19; color: "white" }
            MouseArea { anchors.fill: parent; onClicked: menu.popup(moreButton, 0, moreButton.height) }
            MoreMenu {
                id: menu
                itemsFor: () => root.p.daylightMoreMenu()
                onTriggered: (key) => root.p.triggerMenu(key)
            }
        }
    }

    Item {
        id: artworkArea
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.topMargin: 14
        Layout.bottomMargin: 14
        Layout.minimumHeight: 80

        LyricsArea {
            visible: root.p.showLyricsArea
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            presenter: root.p
        }
        Item {
            id: square
            objectName: "artworkSquare"
            visible: !root.p.showLyricsArea
            readonly property real side: Math.max(0, Math.min(parent.width - 56, parent.height))
            anchors.centerIn: parent
            width: side
            height: side
            Accessible.ignored: true
            ShapeShadow { target: art; cornerRadius: 10; blur: 24; color: Qt.rgba(0, 0, 0, 0.35); offsetY: 12 }
            Item {
                id: art
                anchors.fill: parent
                Rectangle { anchors.fill: parent; radius: 10; color: Qt.rgba(1, 1, 1, 0.08) }
                ArtworkFill { anchors.fill: parent; presenter: root.p; cornerRadius: 10 }
            }
        }
    }

    DaylightNowPlayingCard {
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        presenter: root.p
        roomsButton: root.roomsButton
    }
}
