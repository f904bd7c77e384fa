import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A modal sheet centred on the dimmed window, `sheetHeight` high (never taller than the window
// allows); it follows `shown` and reports its closing by Escape or a click outside.
Popup {
    id: root
    property bool shown: false
    property real sheetHeight: 300
    property color ground: Theme.ground2
    signal dismissed()

    parent: Overlay.overlay
    width: parent ? Math.min(parent.width - 32, 520) : 400
    height: parent ? Math.min(sheetHeight, parent.height - 32) : sheetHeight
    anchors.centerIn: parent
    padding: 0
    modal: true
    focus: true
    visible: shown
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (shown) dismissed()
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Theme.isLight ? 0.25 : 0.45) }
    background: Rectangle { radius: 14; color: root.ground; border.color: Theme.line }
    // Escape closes the sheet wherever the keyboard focus went (a button that opened it can keep it).
    Shortcut {
        sequence: "Escape"
        enabled: root.opened
        onActivated: root.close()
    }
}
