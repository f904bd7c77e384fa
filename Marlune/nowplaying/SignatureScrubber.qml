import QtQuick
import Marlune.Ui
import Marlune.Nowplaying

// A thin song-progress bar filled with the look's signature gradient; display only. An undefined
// fraction shows the empty track.
Item {
    id: root
    property var fraction
    readonly property real shownFraction: NowPlayingRules.signatureFraction(fraction)
    // The signature as three stops (a two-stop signature repeats its first colour).
    readonly property var stops: {
        const s = Theme.signature
        if (s.length >= 6) return [s[0], s[1], s[2], s[3], s[4], s[5]]
        return [s[0], s[1], s[0], s[1], s[2], s[3]]
    }
    implicitHeight: 4
    height: 4

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: Qt.rgba(160 / 255, 180 / 255, 220 / 255, 0.14)
    }
    Rectangle {
        objectName: "fill"
        height: parent.height
        width: parent.width * root.shownFraction
        radius: 2
        visible: width > 0
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: root.stops[0]; color: root.stops[1] }
            GradientStop { position: root.stops[2]; color: root.stops[3] }
            GradientStop { position: root.stops[4]; color: root.stops[5] }
        }
    }
}
