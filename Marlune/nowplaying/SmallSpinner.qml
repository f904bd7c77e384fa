import QtQuick
import QtQuick.Controls

// The small circular progress spinner of the "Loading song info" lines.
BusyIndicator {
    property color color: "gray"
    running: visible
    implicitWidth: 16
    implicitHeight: 16
    palette.dark: color
}
