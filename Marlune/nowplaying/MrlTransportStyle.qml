import QtQuick

// Colours and sizes of the song transport. The defaults are the white style of the Daylight card;
// the paper and classic layouts set the palette's colours and their own sizes.
QtObject {
    property color ink: "white"
    property color track: Qt.rgba(1, 1, 1, 0.26)
    property color soft: Qt.rgba(1, 1, 1, 0.62)
    property color off: Qt.rgba(1, 1, 1, 0.35)
    // Fill of the round play/pause button; undefined: no circle.
    property var centreFill: undefined
    property color centreGlyph: "white"
    property real centreSize: 76
    property real sideSize: 64
}
