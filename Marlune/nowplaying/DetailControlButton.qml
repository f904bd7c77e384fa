import QtQuick
import QtQuick.Controls
import Marlune.Ui

// One round control of the now-playing panel. Daylight: a 64-point glass circle with a 22-point symbol,
// accent while active, its help text as tooltip and accessibility label. Other looks: a 76-point glass
// button with a 26-point symbol, tinted accent only for the speakers while active, with a tooltip.
// Each is a stop of the window's Tab order that Space or Enter presses, and says what it does to a
// screen reader in every look.
Item {
    id: root
    property string key
    property string symbol
    property bool active: false
    property string text
    signal pressed()

    readonly property bool daylight: Theme.isDaylightLook
    readonly property bool tinted: !daylight && active && symbol.startsWith("hifispeaker")
    width: daylight ? 64 : 76
    height: width
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: pressed()
    activeFocusOnTab: true
    Keys.onSpacePressed: pressed()
    Keys.onReturnPressed: pressed()
    Keys.onEnterPressed: pressed()
    ToolTip.visible: area.containsMouse && text.length > 0
    ToolTip.delay: 600
    ToolTip.text: text

    Rectangle {
        anchors.fill: parent
        radius: root.daylight ? width / 2 : 18
        color: root.tinted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18)
                           : Qt.rgba(Theme.card.r, Theme.card.g, Theme.card.b, 0.72)
        border.color: Theme.line
        border.width: 1
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: root.daylight ? 22 : 26
        color: root.daylight ? (root.active ? Theme.accent : Theme.ink) : (root.tinted ? Theme.accent : Theme.ink)
    }
    FocusRing { radius: root.daylight ? width / 2 : 21 }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: (mouse) => {
            if (!root.daylight) { root.pressed(); return }
            const dx = mouse.x - width / 2, dy = mouse.y - height / 2
            if (dx * dx + dy * dy <= width * width / 4) root.pressed()
        }
    }
}
