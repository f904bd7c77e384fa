import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Settings

// The auto-play page: a search field, "None", and the channels in two groups; a pick is stored at
// once (through the picker) and closes the page.
Rectangle {
    id: root
    required property AutoPlayPicker picker
    signal dismiss()
    color: Theme.isPaper ? Theme.ground : Theme.ground2

    Connections {
        target: root.picker
        function onChosen() { root.dismiss() }
    }

    Text {
        id: title
        x: 18
        y: 4
        text: "Auto-play"
        color: Theme.ink
        font: Theme.titleFont(22, "bold")
    }
    TextField {
        id: search
        objectName: "searchField"
        anchors.top: title.bottom
        anchors.topMargin: 10
        x: 16
        width: parent.width - 32
        placeholderText: "Search channels"
        placeholderTextColor: Theme.faint
        color: Theme.ink
        font: Theme.systemFont(15)
        text: root.picker.search
        onTextEdited: root.picker.search = text
        inputMethodHints: Qt.ImhNoPredictiveText
        Accessible.name: "Search channels"
        background: Rectangle { radius: 10; color: Theme.cardHi; border.width: 1; border.color: Theme.line }
        Keys.onEscapePressed: root.dismiss()
    }
    ListView {
        id: list
        objectName: "channelList"
        anchors.top: search.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        clip: true
        reuseItems: true
        model: root.picker.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: row
            required property string kind
            required property string channelId
            required property string name
            required property bool checked
            width: list.width
            height: kind === "header" ? header.implicitHeight + 18 : kind === "none" ? noneColumn.implicitHeight + 20 : 40
            Text {
                id: header
                visible: row.kind === "header"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                x: 4
                text: row.name
                textFormat: Text.PlainText
                color: Theme.dim
                font: Theme.themedFont("footnote", "semibold")
            }
            Rectangle {
                visible: row.kind !== "header"
                anchors.fill: parent
                anchors.bottomMargin: 1
                color: Theme.card
                radius: row.kind === "none" ? 10 : 0
                Accessible.role: Accessible.Button
                Accessible.name: row.name
                Column {
                    id: noneColumn
                    visible: row.kind === "none"
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text { text: "None"; color: Theme.ink; font: Theme.systemFont(15) }
                    Text { text: "Don't auto-play on launch."; color: Theme.dim; font: Theme.themedFont("caption") }
                }
                Text {
                    visible: row.kind === "channel"
                    x: 14
                    width: parent.width - 60
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: row.name
                    textFormat: Text.PlainText
                    color: Theme.ink
                    font: Theme.systemFont(15)
                }
                SymbolIcon {
                    visible: row.checked
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "checkmark"
                    size: 15
                    color: Theme.accent
                }
                TapHandler { onTapped: root.picker.choose(row.channelId) }
            }
        }
    }
}
