import QtQuick
import Marlune.Ui

// A hub tile: the collage under a navy shade, and the tile's symbol, title and subtitle at the
// bottom leading corner; one button for accessibility.
Item {
    id: root
    property string title
    property string subtitle
    property string symbol
    property color tint: "white"
    property var art: []
    property string accessibleLabel
    // The colour around the tile, which its rounded corners show.
    property color backdrop: Theme.ground
    signal clicked()

    implicitHeight: Math.ceil(texts.implicitHeight + 28)
    Accessible.role: Accessible.Button
    Accessible.name: root.accessibleLabel
    Accessible.onPressAction: root.clicked()

    Item {
        id: layers
        anchors.fill: parent
        MrlCollage { anchors.fill: parent; urls: root.art; tint: root.tint }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(8 / 255, 21 / 255, 37 / 255, 0.15) }
                GradientStop { position: 0.5; color: Qt.rgba(8 / 255, 21 / 255, 37 / 255, 0.55) }
                GradientStop { position: 1; color: Qt.rgba(8 / 255, 21 / 255, 37 / 255, 0.96) }
            }
        }
    }
    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        spacing: 4
        Item {
            width: 24
            height: 26
            SymbolIcon { symbol: root.symbol; size: 24; color: root.tint }
        }
        Text {
            objectName: "tileTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            color: "white"
            font: Theme.systemFont(15, "bold")
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPointSize: 15 * 0.8 * 0.75
            elide: Text.ElideRight
        }
        Text {
            objectName: "tileSubtitle"
            width: parent.width
            text: root.subtitle
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.75)
            font: Theme.systemFont(12, "regular")
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    MrlCornerMask { anchors.fill: parent; radius: 14; color: root.backdrop }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
