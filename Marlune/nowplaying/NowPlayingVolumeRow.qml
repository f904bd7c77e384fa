import QtQuick
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Nowplaying

// The speaker volume row of the now-playing sheet: a quiet glyph, the volume slider (bound to the Sonos
// manager's volume, written once when a drag ends, then sent to the speakers once), a loud glyph and the
// per-room volume button the main window supplies (`roomsButton`, given sonosManager and tint). The
// Daylight variant is white; the palette variant draws its glyphs in the palette's dim colour.
RowLayout {
    id: root
    required property NowPlayingSheetPresenter presenter
    property bool daylight: false
    property Component roomsButton: null
    readonly property QtObject manager: presenter.sonosManager
    readonly property color glyphColor: daylight ? Qt.rgba(1, 1, 1, 0.72) : Theme.dim
    spacing: 8

    SymbolIcon {
        symbol: root.daylight ? "speaker.fill" : "speaker.wave.1.fill"
        size: root.daylight ? 14 : 20
        color: root.glyphColor
    }
    SonosVolumeSlider {
        objectName: "volumeSlider"
        Layout.fillWidth: true
        value: root.manager ? root.manager.volume : 0
        onWrite: (value) => { if (root.manager) root.manager.volume = value }
        onCommit: root.presenter.commitVolume()
    }
    SymbolIcon {
        symbol: "speaker.wave.3.fill"
        size: root.daylight ? 14 : 20
        color: root.glyphColor
    }
    Loader {
        active: root.roomsButton !== null && root.manager !== null
        sourceComponent: root.roomsButton
        onLoaded: {
            if ("sonosManager" in item) item.sonosManager = root.manager
            if ("tint" in item) item.tint = root.daylight ? "white" : Theme.accent
        }
    }
}
