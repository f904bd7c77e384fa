import QtQuick
import Marlune.Ui
import Marlune.Lists

// The Daylight artwork square: album art when there is some, else the station logo on a plate
// chosen by its ink, else a radio glyph; a logo badge on album art; a scrim and bars while playing.
Item {
    id: root
    property var coverURL
    property bool coverIsAlbumArt: false
    property var badgeURL
    property real size: 44
    property real radius: 7
    property bool isPlaying: false
    property bool animateBars: false
    property real badgeSize: 22
    property bool showBadge: true

    // The addresses come from the inputs alone and what shows from what loaded too: one rule object
    // for both would feed each image's load state back into its own address.
    readonly property var addresses: ListRules.daylightArtLayers(coverURL, coverIsAlbumArt, badgeURL, showBadge,
                                                                 false, false)
    readonly property var layers: ListRules.daylightArtLayers(coverURL, coverIsAlbumArt, badgeURL, showBadge,
                                                              logo.status === RemoteImage.Failed, cover.hasImage)
    width: size
    height: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: (Theme.themeIdentity, ListRules.logoPlateColor(logo.hasImage, logo.darkInk))
    }
    SymbolIcon {
        anchors.centerIn: parent
        visible: root.layers.showGlyph
        symbol: "radio"
        size: root.size * 0.34
        color: Theme.faint
    }
    RemoteImage {
        id: logo
        anchors.fill: parent
        anchors.margins: root.size * 0.1
        url: root.addresses.logoAddress
        policy: RemoteImage.ClearOnChange
        detectInk: true
        fillMode: RemoteImage.Fit
    }
    RemoteImage {
        id: cover
        anchors.fill: parent
        url: root.addresses.albumAddress
        policy: RemoteImage.ClearOnChange
        fillMode: RemoteImage.Fill
        radius: root.radius
    }
    Rectangle {
        anchors.fill: parent
        visible: root.isPlaying
        radius: root.radius
        color: Qt.rgba(0, 0, 0, 0.42)
    }
    DaylightBars {
        anchors.centerIn: parent
        visible: root.isPlaying
        color: "white"
        animate: root.animateBars
        height: ListRules.daylightBarsHeight(root.size)
    }
    DaylightBadge {
        visible: root.layers.showBadge
        url: root.layers.showBadge ? root.badgeURL : ""
        size: root.badgeSize
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: -5
        anchors.bottomMargin: -5
    }
}
