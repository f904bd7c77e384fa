import QtQuick
import QtQuick.Layouts
import Marlune.Ui

// A settings row: the symbol tile, the title with its optional subtitle, and trailing content (the
// row's children).
Item {
    id: root
    property string symbol
    property color tint: Theme.accent
    property real wash: 0.15
    property string title
    property string subtitle
    default property alias trailing: trailingBox.data
    // A row that is a button as a whole: `tapped` on a click anywhere in it.
    property bool tappable: false
    signal tapped()
    readonly property bool daylight: Theme.isDaylightLook

    implicitWidth: 320
    implicitHeight: layout.implicitHeight + 26

    TapHandler {
        enabled: root.tappable
        onTapped: root.tapped()
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 13
        anchors.bottomMargin: 13
        spacing: 13

        OSIconTile {
            symbol: root.symbol
            tint: root.tint
            wash: root.wash
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.ink
                font: root.daylight ? Theme.systemFont(17) : Theme.paperSans(14.5, "medium")
            }
            Text {
                Layout.fillWidth: true
                visible: root.subtitle !== ""
                text: root.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.dim
                font: root.daylight ? Theme.systemFont(13) : Theme.paperSans(12.5, "regular")
            }
        }
        Row {
            id: trailingBox
            spacing: 8
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
