import QtQuick
import Marlune.Ui

// A card of settings rows. Daylight looks: a bold title above a white (dark: card) plate. Other
// looks: a header row inside an outlined card. The children are the card's content, stacked.
Item {
    id: root
    property string header
    property string headerSymbol: "circle"
    property color headerTint: Theme.accent
    property real headerWash: 0.15
    property bool padsTop: false
    default property alias content: body.data
    readonly property bool daylight: Theme.isDaylightLook

    implicitWidth: 360
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 0

        Text {
            objectName: "cardHeader"
            visible: root.daylight && root.header !== ""
            width: parent.width
            leftPadding: 4
            topPadding: 4
            bottomPadding: 8
            text: root.header
            textFormat: Text.PlainText
            font: Theme.systemFont(20, "bold")
            color: Theme.ink
            Accessible.role: Accessible.Heading
            Accessible.name: root.header
        }
        Rectangle {
            objectName: "cardPlate"
            width: parent.width
            height: inner.implicitHeight
            radius: root.daylight ? 12 : 16
            color: root.daylight && Theme.isLight ? "white" : Theme.card
            border.width: root.daylight ? 0 : 1
            border.color: Theme.line

            Column {
                id: inner
                width: parent.width
                topPadding: root.daylight && root.header !== "" && root.padsTop ? 14 : 0
                OSRow {
                    visible: !root.daylight && root.header !== ""
                    width: parent.width
                    symbol: root.headerSymbol
                    tint: root.headerTint
                    wash: root.headerWash
                    title: root.header
                }
                Column {
                    id: body
                    width: parent.width
                }
            }
        }
    }
}
