import QtQuick
import Marlune.Ui

// A square channel logo; a plain tile until (and unless) the picture loads. The last picture stays
// until the load for a new address ends.
Item {
    id: root
    property string url
    property real size: 56
    readonly property real cornerRadius: 0.18 * size
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: Theme.cardHi
        visible: !logo.hasImage
    }
    RemoteImage {
        id: logo
        anchors.fill: parent
        url: root.url
        policy: RemoteImage.KeepUntilLoaded
        fillMode: RemoteImage.Fit
        radius: root.cornerRadius
    }
}
