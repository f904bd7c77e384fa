import QtQuick
import Marlune.Ui

// The 44 pt tile a library row begins with: a cover (the glyph, faint, until the picture loads) or
// a glyph tile (square or round), as the row's model says. One set of items serves both, so a
// reused row switches kinds without making new ones.
Item {
    id: root
    property bool isCover: false
    property string url
    property string glyph
    property bool circle: false
    width: 44
    height: 44
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        color: Theme.cardHi
        radius: !root.isCover && root.circle ? width / 2 : 44 * 0.16
    }
    SymbolIcon {
        anchors.centerIn: parent
        visible: !image.hasImage
        symbol: root.glyph
        size: root.isCover ? 44 * 0.38 : 44 * 0.42
        color: root.isCover ? Theme.faint : Theme.dim
    }
    // Made visible only with an address: an empty painted item would still cost a texture.
    RemoteImage {
        id: image
        objectName: "coverImage"
        anchors.fill: parent
        visible: root.isCover && root.url !== ""
        url: root.isCover ? root.url : ""
        policy: RemoteImage.KeepUntilLoaded
        fillMode: RemoteImage.Fill
        radius: 44 * 0.16
    }
}
