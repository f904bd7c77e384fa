import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A modal sheet centred on the window at its content's preferred size (smaller when the window is),
// following `shown`. It has no way of its own to close: its content asks the window, which clears
// `shown` (the settings window handles Escape itself; the setup wizard leaves only through its
// buttons).
Popup {
    id: root
    property bool shown: false
    property real preferredWidth: 560
    property real preferredHeight: 420

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(preferredWidth, parent ? parent.width - 40 : preferredWidth)
    height: Math.min(preferredHeight, parent ? parent.height - 40 : preferredHeight)
    padding: 1
    modal: true
    focus: true
    visible: shown
    closePolicy: Popup.NoAutoClose
    background: Rectangle { color: Theme.ground; border.color: Theme.line }
}
