import QtQuick
import Marlune.Nowplaying

// The layers behind the Daylight now-playing view: black, the artwork's tint (or a deep blue) at 0.62,
// the artwork blurred at 0.55, and a darkening gradient towards the bottom.
Item {
    id: root
    required property NowPlayingSheetPresenter presenter
    clip: true

    Rectangle { anchors.fill: parent; color: "black" }
    Rectangle {
        objectName: "tintLayer"
        anchors.fill: parent
        opacity: 0.62
        color: root.presenter.hasTint ? root.presenter.daylightTint : "#22344A"
    }
    BlurredImage {
        anchors.fill: parent
        visible: root.presenter.artworkURL.length > 0
        url: root.presenter.artworkURL
        blurRadius: 60
        clearOnChange: true
        opacity: 0.55
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.45) }
        }
    }
}
