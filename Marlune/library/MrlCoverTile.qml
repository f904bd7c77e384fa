import QtQuick
import Marlune.Ui

// Artwork from `url` filling a rounded square, with the `glyph` placeholder until (and unless) it
// loads; a reused tile keeps its old picture until the new one has loaded or failed.
Item {
    id: root
    property string url
    property real size: 44
    property string glyph: "music.note"
    readonly property bool hasImage: image.hasImage
    width: size
    height: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        color: Theme.cardHi
        radius: root.size * 0.16
    }
    SymbolIcon {
        anchors.centerIn: parent
        visible: !image.hasImage
        symbol: root.glyph
        size: root.size * 0.38
        color: Theme.faint
    }
    RemoteImage {
        id: image
        objectName: "coverImage"
        anchors.fill: parent
        url: root.url
        policy: RemoteImage.KeepUntilLoaded
        fillMode: RemoteImage.Fill
        radius: root.size * 0.16
    }
}
