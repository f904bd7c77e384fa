import QtQuick
import Marlune.Ui

// A rounded placeholder bar with a light band sweeping across it every 1.4 s.
Rectangle {
    id: root
    property real phase: 0
    // Sweeps while it shows and the window is on screen.
    readonly property bool moving: visible && WindowExposure.exposed
    readonly property color highlight: Theme.isLight ? Theme.ink : "white"
    implicitHeight: 10
    radius: height / 2
    color: Theme.isLight ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.06) : Qt.rgba(1, 1, 1, 0.08)
    clip: true

    Rectangle {
        width: parent.width * 0.6
        height: parent.height
        x: 2 * parent.width * root.phase - parent.width
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(root.highlight.r, root.highlight.g, root.highlight.b, 0) }
            GradientStop { position: 0.5; color: Qt.rgba(root.highlight.r, root.highlight.g, root.highlight.b, Theme.isLight ? 0.13 : 0.18) }
            GradientStop { position: 1; color: Qt.rgba(root.highlight.r, root.highlight.g, root.highlight.b, 0) }
        }
    }
    NumberAnimation on phase {
        from: 0; to: 1; duration: 1400; loops: Animation.Infinite
        running: root.moving
    }
}
