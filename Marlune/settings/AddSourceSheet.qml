import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Marlune.Ui
import Marlune.Settings

// The sheet that adds a custom playlist (`playlist`) or station: its fields, a file pick copied into
// the documents folder, Cancel and Add.
Rectangle {
    id: root
    required property SettingsViewModel settings
    property bool playlist: true
    signal close()

    // Why the address above cannot be added, in coral; nothing while it can.
    component FieldProblem: Text {
        visible: text !== ""
        width: parent ? parent.width - 24 : 0
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: Theme.coral
        font: Theme.systemFont(12.5)
    }
    color: Theme.isPaper ? Theme.ground : Theme.ground2
    implicitWidth: 460
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        padding: 20
        spacing: 12
        Item {
            width: column.width - 40
            height: Math.max(cancel.implicitHeight, heading.implicitHeight)
            SheetButton {
                id: cancel
                objectName: "cancelButton"
                text: "Cancel"
                flat: true
                onClicked: root.close()
            }
            Text {
                id: heading
                anchors.centerIn: parent
                text: root.playlist ? "Add Playlist" : "Add Station"
                color: Theme.ink
                font: Theme.systemFont(15, "semibold")
            }
            SheetButton {
                objectName: "addButton"
                anchors.right: parent.right
                text: "Add"
                flat: true
                enabled: root.playlist ? root.settings.canAddPlaylist : root.settings.canAddStation
                onClicked: {
                    if (root.playlist) root.settings.addCustomPlaylist()
                    else root.settings.addCustomStation()
                    root.close()
                }
            }
        }
        Text {
            topPadding: 6
            text: root.playlist ? "New Playlist" : "New Station"
            color: Theme.dim
            font: Theme.systemFont(12, "semibold")
        }
        Rectangle {
            objectName: "fieldPlate"
            width: column.width - 40
            height: fields.implicitHeight
            radius: 10
            // The fields are cardHi: the plate stands apart from them in every look.
            color: Theme.isDaylightLook && Theme.isLight ? "white" : Theme.card
            border.width: 1
            border.color: Theme.line
            Column {
                id: fields
                width: parent.width
                padding: 12
                spacing: 10
                SettingsField {
                    width: parent.width - 24
                    title: "Name"
                    text: root.playlist ? root.settings.newPlaylistName : root.settings.newStationName
                    onEdited: t => { if (root.playlist) root.settings.newPlaylistName = t; else root.settings.newStationName = t }
                }
                SettingsField {
                    objectName: "urlField"
                    width: parent.width - 24
                    title: root.playlist ? "M3U URL or local file" : "Stream URL"
                    text: root.playlist ? root.settings.newPlaylistUrl : root.settings.newStationUrl
                    onEdited: t => { if (root.playlist) root.settings.newPlaylistUrl = t; else root.settings.newStationUrl = t }
                }
                FieldProblem {
                    objectName: "urlProblem"
                    text: root.playlist ? root.settings.newPlaylistUrlProblem : root.settings.newStationUrlProblem
                }
                SettingsField {
                    objectName: "logoField"
                    visible: !root.playlist
                    width: parent.width - 24
                    title: "Logo URL (optional)"
                    text: root.settings.newStationLogo
                    onEdited: t => root.settings.newStationLogo = t
                }
                FieldProblem {
                    objectName: "logoProblem"
                    text: root.playlist ? "" : root.settings.newStationLogoProblem
                }
                Text {
                    text: root.playlist ? "Pick a .m3u file from this device" : "Pick a logo from this device"
                    color: Theme.accent
                    font: Theme.systemFont(15)
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    TapHandler { onTapped: picker.open() }
                }
            }
        }
    }
    FileDialog {
        id: picker
        title: root.playlist ? "Pick a playlist" : "Pick a logo"
        fileMode: FileDialog.OpenFile
        nameFilters: root.playlist ? ["All files (*)"] : ["Images (*.png *.jpg *.jpeg *.gif *.webp *.svg *.bmp)"]
        onAccepted: root.playlist ? root.settings.importPlaylistFile(selectedFile) : root.settings.importStationLogo(selectedFile)
    }
}
