import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A modal sheet centred on the window, with its title; it follows `shown` and reports its closing.
// Until its pages arrive it holds only the title (and Close, when closing is allowed).
Popup {
    id: root
    property bool shown: false
    property string title
    property bool closable: true
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(560, parent ? parent.width - 80 : 560)
    height: Math.min(420, parent ? parent.height - 80 : 420)
    modal: true
    focus: true
    visible: shown
    closePolicy: closable ? Popup.CloseOnEscape : Popup.NoAutoClose
    onClosed: if (shown) dismissed()
    background: Rectangle { radius: 12; color: Theme.ground2; border.color: Theme.line }
    contentItem: Item {
        Text {
            objectName: "sheetTitle"
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.topMargin: 8
            text: root.title
            textFormat: Text.PlainText
            font: Theme.themedFont("title2", "semibold")
            color: Theme.ink
        }
        ProminentButton {
            visible: root.closable
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            text: "Close"
            onClicked: root.dismissed()
        }
    }
}
