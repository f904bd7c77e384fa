import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The sheet that shows the speaker room picker. `picker` is the picker view the main window supplies;
// it is given `sonosManager` and `channel` (when it has such properties) and may emit stopLocalPlayback()
// and done(). Without a Sonos manager or a picker the sheet is empty.
Popup {
    id: root
    property Component picker: null
    property QtObject sonosManager
    property var channel
    signal stopLocalPlayback()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(420, parent ? parent.width - 40 : 420)
    height: Math.min(520, parent ? parent.height - 40 : 520)
    background: Rectangle { color: Theme.ground; radius: 14; border.color: Theme.line; border.width: 1 }

    contentItem: Loader {
        active: root.opened && root.sonosManager !== null && root.picker !== null
        sourceComponent: root.picker
        onLoaded: {
            if ("sonosManager" in item) item.sonosManager = root.sonosManager
            if ("channel" in item) item.channel = root.channel
            if (item.stopLocalPlayback) item.stopLocalPlayback.connect(root.stopLocalPlayback)
            if (item.done) item.done.connect(root.close)
        }
    }
}
