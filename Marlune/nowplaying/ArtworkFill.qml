import QtQuick
import Marlune.Ui
import Marlune.Nowplaying

// The artwork of the sheet filling its square; a new address is a new picture, so the last song's never
// shows under the new one. Until it loads, or without artwork: the station logo on its plate, else a
// music-note glyph.
Item {
    id: root
    required property NowPlayingSheetPresenter presenter
    property real cornerRadius: 0

    Loader {
        anchors.fill: parent
        active: !image.hasImage
        sourceComponent: root.presenter.stationLogoURL.length > 0 ? logo : note
    }
    Component {
        id: logo
        StationLogoFit { url: root.presenter.stationLogoURL; cornerRadius: root.cornerRadius }
    }
    Component {
        id: note
        Item {
            SymbolIcon { anchors.centerIn: parent; symbol: "music.note"; size: 56; color: Theme.faint }
        }
    }
    RemoteImage {
        id: image
        objectName: "artworkImage"
        anchors.fill: parent
        url: root.presenter.artworkURL
        policy: RemoteImage.ClearOnChange
        fillMode: RemoteImage.Fill
        radius: root.cornerRadius
        opacity: hasImage ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    }
}
