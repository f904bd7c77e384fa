import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A bordered, prominent button in the accent colour.
AbstractButton {
    id: root
    implicitWidth: label.implicitWidth + 28
    implicitHeight: label.implicitHeight + 12
    Accessible.role: Accessible.Button
    Accessible.name: text
    FocusRing { shown: root.visualFocus }
    background: Rectangle {
        radius: 8
        color: root.down ? Theme.accentDeep : Theme.accent
    }
    contentItem: Text {
        id: label
        text: root.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: Theme.themedFont("body", "semibold")
        color: Theme.onAccent
    }
}
