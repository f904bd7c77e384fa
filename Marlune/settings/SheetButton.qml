import QtQuick
import Marlune.Ui

// A push button of the sheets' footers: bordered (a light plate with a hairline) or prominent
// (filled with the accent), or flat (text only); `small` for the suggestion buttons.
Item {
    id: root
    property string text
    property bool prominent: false
    property bool flat: false
    property bool small: false
    signal clicked()

    implicitWidth: Math.max(small ? 0 : 72, label.implicitWidth + (small ? 20 : 28))
    implicitHeight: label.implicitHeight + (small ? 8 : 14)
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Keys.onSpacePressed: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        visible: !root.flat
        radius: root.small ? height / 2 : 8
        color: root.prominent ? Theme.accent : (tap.pressed ? Theme.line : Theme.cardHi)
        border.width: root.prominent ? 0 : 1
        border.color: Theme.line
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        color: root.prominent ? Theme.onAccent : root.flat || root.small ? Theme.accent : Theme.ink
        font: Theme.systemFont(root.small ? 12 : 14, root.prominent ? "semibold" : "regular")
    }
    // The press is the button's own: a click that closes a sheet ends there instead of going on to
    // what lies under the sheet once it is gone.
    TapHandler {
        id: tap
        enabled: root.enabled
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.clicked()
    }
}
