import QtQuick
import Marlune.Ui
import Marlune.Lists

// A station-logo badge with a 2-point rim of the ground colour; the last logo stays until a new one loads.
Rectangle {
    id: root
    property string url
    property real size: 22
    width: size
    height: size
    radius: 6
    color: Theme.ground

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 5
        color: (Theme.themeIdentity, ListRules.logoPlateColor(logo.hasImage, logo.darkInk))
        RemoteImage {
            id: logo
            anchors.fill: parent
            anchors.margins: 1
            url: root.url
            policy: RemoteImage.KeepUntilLoaded
            detectInk: true
            fillMode: RemoteImage.Fit
        }
    }
}
