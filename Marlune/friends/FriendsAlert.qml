import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A modal alert of the friends screens, centred on the window: a title, an optional message, optional
// content (a text field) and a column of buttons ({key, label, role}; role "destructive" is red,
// "cancel" is bold; the keys in `disabledKeys` are greyed out). `shown` opens and closes it; a button, Escape or a click outside closes it
// and reports `dismissed` (after `chosen` for a button).
Popup {
    id: root
    property bool shown: false
    property string title
    property string message
    property var actions: []
    property var disabledKeys: []
    default property alias content: extra.data
    signal chosen(string key)
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 18
    width: 320

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: if (shown) dismissed()

    background: Rectangle {
        color: Theme.card
        radius: 14
        border.color: Theme.line
        border.width: 1
    }

    contentItem: Column {
        spacing: 10
        Text {
            objectName: "alertTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            font: Theme.themedFont("headline")
            color: Theme.ink
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "alertMessage"
            width: parent.width
            visible: root.message !== ""
            text: root.message
            textFormat: Text.PlainText
            font: Theme.themedFont("footnote")
            color: Theme.dim
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Column {
            id: extra
            width: parent.width
            spacing: 8
        }
        Repeater {
            model: root.actions
            delegate: Rectangle {
                id: action
                required property var modelData
                readonly property bool active: root.disabledKeys.indexOf(modelData.key) < 0
                objectName: "action-" + modelData.key
                width: parent.width
                height: 34
                radius: 8
                enabled: active
                opacity: active ? 1 : 0.4
                color: area.pressed ? Theme.cardHi : "transparent"
                border.color: Theme.line
                border.width: 1
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.onPressAction: if (active) root.choose(modelData.key)
                Text {
                    anchors.centerIn: parent
                    text: action.modelData.label
                    font: Theme.themedFont("body", action.modelData.role === "cancel" ? "semibold" : "")
                    color: action.modelData.role === "destructive" ? "#E5484D" : Theme.accent
                }
                MouseArea { id: area; anchors.fill: parent; onClicked: root.choose(action.modelData.key) }
            }
        }
    }

    function choose(key) {
        chosen(key)
        close()
    }
}
