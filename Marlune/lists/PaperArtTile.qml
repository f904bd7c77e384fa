import QtQuick
import Marlune.Ui

// A rounded tile with a picture loaded from `url`: a logo (wordmark) keeps a 5-point margin, cover
// art fills the tile. The picture is cleared before every load.
Rectangle {
    id: root
    property var url
    property real size: 52
    property bool isWordmark: false
    width: size
    height: size
    color: Theme.tile
    RemoteImage {
        anchors.fill: parent
        url: root.url === undefined || root.url === null ? "" : root.url
        policy: RemoteImage.ClearOnChange
        fillMode: RemoteImage.Fit
        inset: root.isWordmark ? 5 : 0
        radius: root.radius
    }
}
