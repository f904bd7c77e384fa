import QtQuick
import Marlune.Ui

// The hairline between rows, starting under the row titles.
Item {
    width: parent ? parent.width : 0
    implicitHeight: Theme.isDaylightLook ? 0.5 : 1
    Rectangle {
        x: Theme.isDaylightLook ? 57 : 55
        width: parent.width - x
        height: parent.height
        color: Theme.line
    }
}
