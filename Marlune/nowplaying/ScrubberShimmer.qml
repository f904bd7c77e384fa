import QtQuick
import Marlune.Nowplaying

// A soft highlight band sweeping across a bar `width` wide once every 1.6 s, drawn for the clock value
// `time` the caller supplies (the part does not animate by itself). The caller clips it to its bar.
Item {
    id: root
    property real barWidth: 0
    property color color: "white"
    property real bandOpacity: 1
    property real time: 0
    readonly property var band: NowPlayingRules.shimmerBand(barWidth, time)
    implicitWidth: band.width
    width: band.width

    Rectangle {
        objectName: "band"
        x: root.band.offset
        width: root.band.width
        height: parent.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0) }
            GradientStop { position: 0.5; color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.color.a * root.bandOpacity) }
            GradientStop { position: 1; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0) }
        }
    }
}
