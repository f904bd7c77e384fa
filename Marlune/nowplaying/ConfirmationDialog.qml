import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A modal confirmation dialog centred in the window: a title, an optional message and one button per
// action ({key, label, role}: "plain", "destructive" in red, "cancel"). Any action closes it; Escape and
// a click outside close it like Cancel.
Popup {
    id: root
    property string title
    property var message // text, or undefined for none
    property var actions: []
    signal chosen(string key)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 16
    width: 300

    background: Rectangle {
        color: Theme.card
        radius: 14
        border.color: Theme.line
        border.width: 1
    }

    contentItem: Column {
        spacing: 8
        Text {
            width: parent.width
            text: root.title
            font: Theme.themedFont("headline")
            color: Theme.ink
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "dialogMessage"
            width: parent.width
            visible: root.message !== undefined && root.message !== null
            text: visible ? root.message : ""
            font: Theme.themedFont("footnote")
            color: Theme.dim
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Item { width: 1; height: 4 }
        Repeater {
            model: root.actions
            delegate: Rectangle {
                required property var modelData
                objectName: "action-" + modelData.key
                width: parent.width
                height: 36
                radius: 8
                color: area.pressed ? Theme.cardHi : "transparent"
                border.color: Theme.line
                border.width: modelData.role === "cancel" ? 0 : 1
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.onPressAction: root.choose(modelData.key)
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData.label
                    font: Theme.themedFont("body", parent.modelData.role === "cancel" ? "semibold" : "")
                    color: parent.modelData.role === "destructive" ? "#E5484D" : Theme.accent
                }
                MouseArea { id: area; anchors.fill: parent; onClicked: root.choose(parent.modelData.key) }
            }
        }
    }

    function choose(key) {
        close()
        chosen(key)
    }
}
