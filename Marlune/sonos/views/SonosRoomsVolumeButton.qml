import QtQuick
import Marlune.Ui
import Marlune.Sonos

// The round button that opens each room's volume; it exists only while two or more rooms play as a
// group. Its host sets `sonosManager` and `tint`.
Item {
    id: root
    property QtObject sonosManager: null
    property color tint: Theme.accent
    readonly property SonosRoomsVolume presenter: volume
    readonly property alias sheet: volumeSheet

    visible: volume.showsButton
    implicitWidth: visible ? 34 : 0
    implicitHeight: visible ? 34 : 0
    activeFocusOnTab: visible
    Accessible.role: Accessible.Button
    Accessible.name: "Each room's volume"
    Accessible.onPressAction: volumeSheet.open()
    Keys.onSpacePressed: volumeSheet.open()

    SonosRoomsVolume {
        id: volume
        manager: root.sonosManager
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.14)
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: "hifispeaker.2.fill"
        color: root.tint
        size: 14
    }
    TapHandler { onTapped: volumeSheet.open() }

    SonosVolumeSheet {
        id: volumeSheet
        presenter: volume
    }
}
