import QtQuick
import Qt5Compat.GraphicalEffects
import Marlune.Ui

// The full-width accent button of the settings pages.
Item {
    id: root
    property string title
    signal clicked()
    readonly property bool daylight: Theme.isDaylightLook

    implicitWidth: 320
    implicitHeight: label.implicitHeight + (daylight ? 28 : 26)
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (root.enabled) root.clicked()
    activeFocusOnTab: true
    Keys.onSpacePressed: if (root.enabled) root.clicked()
    Keys.onReturnPressed: if (root.enabled) root.clicked()

    DropShadow {
        anchors.fill: gradientPlate
        visible: !root.daylight && root.enabled
        source: gradientPlate
        horizontalOffset: 0
        verticalOffset: 8
        radius: 16
        samples: 33
        color: Qt.rgba(Theme.accentDeep.r, Theme.accentDeep.g, Theme.accentDeep.b, 0.55)
    }
    Rectangle {
        objectName: "plate"
        visible: root.daylight
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, root.enabled ? 1 : 0.35)
    }
    Rectangle {
        id: gradientPlate
        visible: !root.daylight
        anchors.fill: parent
        radius: 13
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, root.enabled ? 1 : 0.35) }
            GradientStop { position: 1; color: Qt.rgba(Theme.accentDeep.r, Theme.accentDeep.g, Theme.accentDeep.b, root.enabled ? 1 : 0.35) }
        }
    }
    Text {
        id: label
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: root.title
        textFormat: Text.PlainText
        color: Theme.onAccent
        opacity: root.enabled ? 1 : (root.daylight ? 0.6 : 0.55)
        font: root.daylight ? Theme.systemFont(17, "semibold") : Theme.paperSans(15, "semibold")
    }
    TapHandler {
        enabled: root.enabled
        onTapped: root.clicked()
    }
}
