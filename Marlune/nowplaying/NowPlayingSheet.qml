import QtQuick
import Marlune.Ui
import Marlune.Nowplaying

// The now-playing sheet (the main window's now-playing pane) in the active look: the Daylight frame over
// its backdrop, the paper column or the classic column; with the "Sleep Timer" and "Find this song"
// dialogs and the speaker picker. `sonosPicker` and `roomsButton` are the Sonos views the main window
// supplies (see SonosPickerHost and NowPlayingVolumeRow).
Item {
    id: root
    required property NowPlayingSheetPresenter presenter
    property Component sonosPicker: null
    property Component roomsButton: null
    readonly property alias sleepDialog: sleepDialog
    readonly property alias musicServicesDialog: musicDialog
    readonly property alias sonosPickerHost: pickerHost
    readonly property Item layout: looks.item

    Loader {
        id: looks
        anchors.fill: parent
        // The look family decides the tree; a change of look rebuilds it. Each look is a file loaded
        // by URL, so only the active look's files load.
        readonly property string file: Theme.isDaylightLook ? "DaylightSheetLook.qml" : Theme.isPaper ? "PaperSheetLook.qml" : "ClassicSheetLook.qml"
        property string builtFile: ""
        function build() {
            if (file === builtFile) return
            builtFile = file
            setSource(Qt.resolvedUrl(file), { sheet: root })
        }
        onFileChanged: build()
        Component.onCompleted: build()
    }

    ConfirmationDialog {
        id: sleepDialog
        objectName: "sleepDialog"
        title: qsTr("Sleep Timer")
        actions: root.presenter.sleepOptions
        onChosen: (key) => root.presenter.chooseSleepOption(key)
    }
    ConfirmationDialog {
        id: musicDialog
        objectName: "musicServicesDialog"
        title: qsTr("Find this song")
        actions: root.presenter.musicServiceOptions
        onChosen: (key) => root.presenter.chooseMusicService(key)
    }
    SonosPickerHost {
        id: pickerHost
        picker: root.sonosPicker
        sonosManager: root.presenter.sonosManager
        channel: root.presenter.channelId.length > 0 ? root.presenter.channelMap : undefined
        onStopLocalPlayback: root.presenter.stopLocal()
    }

    Connections {
        target: root.presenter
        function onSleepOptionsRequested() {
            sleepDialog.message = root.presenter.sleepMessage()
            sleepDialog.open()
        }
        function onMusicServicesRequested() { musicDialog.open() }
        function onSonosPickerRequested() { pickerHost.open() }
    }

    Component.onCompleted: {
        presenter.appear()
        presenter.setTintWanted(Theme.isDaylightLook)
    }
    Component.onDestruction: {
        presenter.disappear()
        presenter.setTintWanted(false)
    }
    Connections {
        target: Theme
        function onChanged() { root.presenter.setTintWanted(Theme.isDaylightLook) }
    }
}
