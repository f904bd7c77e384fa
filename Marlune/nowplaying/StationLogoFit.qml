import QtQuick
import Marlune.Ui
import Marlune.Lists

// A station logo fitted into the space it is given, on a plate chosen by the logo's ink, inset by 0.14
// of the width; nothing at all (not even the plate) until the logo has loaded.
Item {
    id: root
    property string url
    // The caller's rounded shape: the plate and the logo keep inside it.
    property real cornerRadius: 0
    Accessible.ignored: true

    Rectangle {
        objectName: "plate"
        anchors.fill: parent
        visible: logo.hasImage
        radius: root.cornerRadius
        color: (Theme.themeIdentity, ListRules.logoPlateColor(true, logo.darkInk))
    }
    RemoteImage {
        id: logo
        anchors.fill: parent
        url: root.url
        detectInk: true
        policy: RemoteImage.KeepUntilLoaded
        fillMode: RemoteImage.Fit
        inset: 0.14 * root.width
    }
}
