import QtQuick
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Settings

// The Sources tab: primary and secondary provider, the personal media server, Plex, custom
// playlists and stations.
Column {
    id: root
    required property SettingsViewModel settings
    // The Plex store (enabled, authState, authMessage, hasServer, serverName, signIn(), signOut()).
    property QtObject plexStore: null
    signal addPlaylist()
    signal addStation()

    spacing: 18
    readonly property bool daylight: Theme.isDaylightLook

    component FormColumn: Column {
        width: parent ? parent.width : 0
        leftPadding: 14
        rightPadding: 14
        bottomPadding: 14
        spacing: 12
    }
    component Chevron: SymbolIcon {
        property bool open
        symbol: "chevron.right"
        size: 13
        color: Theme.faint
        rotation: open ? 90 : 0
        Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
    // A custom entry's field with its title above it, so a filled field still says what it holds.
    component LabeledField: Column {
        id: labeled
        property string title
        property string text
        signal edited(string text)
        spacing: 4
        Text {
            objectName: "fieldLabel"
            text: labeled.title
            color: Theme.dim
            font: Theme.paperSans(12, "medium")
        }
        SettingsField {
            width: labeled.width
            title: labeled.title
            placeholderText: ""
            text: labeled.text
            onEdited: t => labeled.edited(t)
        }
    }
    component RemoveButton: Text {
        signal clicked()
        width: parent ? parent.width - 28 : 0
        horizontalAlignment: Text.AlignRight
        text: "Remove"
        color: Theme.coral
        font: Theme.paperSans(13, "medium")
        Accessible.role: Accessible.Button
        Accessible.name: text
        TapHandler { onTapped: parent.clicked() }
    }

    // 1. Primary provider.
    OSCard {
        width: root.width
        header: "Primary Service"
        headerSymbol: "server.rack"
        headerTint: Theme.cyan
        headerWash: 0.14
        padsTop: true
        FormColumn {
            topPadding: root.daylight ? 0 : 2
            MarluneSegmented {
                width: parent.width - 28
                selection: root.settings.primarySourceType
                onSelected: type => root.settings.primarySourceType = type
            }
            SettingsField {
                objectName: "primaryUrl"
                width: parent.width - 28
                title: root.settings.urlFieldTitle(root.settings.primarySourceType)
                text: root.settings.serverUrl
                onEdited: t => root.settings.serverUrl = t
            }
            SettingsField {
                visible: root.settings.primarySourceType === 0
                width: parent.width - 28
                title: "Username"
                text: root.settings.username
                onEdited: t => root.settings.username = t
            }
            SettingsField {
                visible: root.settings.primarySourceType === 0
                width: parent.width - 28
                title: "Password"
                secure: true
                text: root.settings.password
                onEdited: t => root.settings.password = t
            }
            AccentButton {
                objectName: "testPrimary"
                width: parent.width - 28
                title: "Test Primary Connection"
                enabled: root.settings.primaryFormComplete
                onClicked: root.settings.startTest(false)
            }
            TestStatusLine {
                objectName: "primaryStatus"
                width: parent.width - 28
                testState: root.settings.testState
                text: root.settings.testText
                fixTitle: root.settings.testFixTitle
                onFix: root.settings.applyTestFix(false)
            }
        }
    }

    // 2. Secondary provider, folded under its header.
    OSCard {
        width: root.width
        Column {
            width: parent.width
            OSRow {
                objectName: "secondaryHeader"
                width: parent.width
                symbol: "externaldrive"
                tint: Theme.dim
                wash: 0.1
                title: "Secondary Service"
                tappable: true
                onTapped: root.settings.toggleSecondary()
                Accessible.role: Accessible.Button
                Accessible.name: title
                SymbolIcon {
                    visible: root.settings.secondaryFormComplete
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "checkmark.circle.fill"
                    size: 16
                    color: Theme.cyan
                }
                Chevron {
                    anchors.verticalCenter: parent.verticalCenter
                    open: root.settings.showSecondary
                }
            }
            FormColumn {
                visible: root.settings.showSecondary
                MarluneSegmented {
                    width: parent.width - 28
                    selection: root.settings.secondarySourceType
                    onSelected: type => root.settings.secondarySourceType = type
                }
                SettingsField {
                    width: parent.width - 28
                    title: root.settings.urlFieldTitle(root.settings.secondarySourceType)
                    text: root.settings.secondaryUrl
                    onEdited: t => root.settings.secondaryUrl = t
                }
                SettingsField {
                    visible: root.settings.secondarySourceType === 0
                    width: parent.width - 28
                    title: "Username"
                    text: root.settings.secondaryUsername
                    onEdited: t => root.settings.secondaryUsername = t
                }
                SettingsField {
                    visible: root.settings.secondarySourceType === 0
                    width: parent.width - 28
                    title: "Password"
                    secure: true
                    text: root.settings.secondaryPassword
                    onEdited: t => root.settings.secondaryPassword = t
                }
                AccentButton {
                    width: parent.width - 28
                    title: "Test Secondary Connection"
                    enabled: root.settings.secondaryFormComplete
                    onClicked: root.settings.startTest(true)
                }
                TestStatusLine {
                    objectName: "secondaryStatus"
                    width: parent.width - 28
                    testState: root.settings.secondaryTestState
                    text: root.settings.secondaryTestText
                    fixTitle: root.settings.secondaryTestFixTitle
                    onFix: root.settings.applyTestFix(true)
                }
                RemoveButton {
                    objectName: "removeSecondary"
                    visible: root.settings.canRemoveSecondary
                    onClicked: root.settings.removeSecondary()
                }
            }
        }
    }

    // 3. Personal media server.
    OSCard {
        objectName: "marluneServerCard"
        width: root.width
        header: "Marlune Server"
        headerSymbol: "externaldrive.connected.to.line.below"
        headerTint: Theme.cyan
        headerWash: 0.14
        padsTop: true
        FormColumn {
            bottomPadding: 0
            Text {
                width: parent.width - 28
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "Browse and play your self-hosted music library. Use your server's private-network address with its port, for example http://100.64.0.7:4533, or its public name, such as https://music.example.com."
                color: Theme.dim
                font: Theme.paperSans(12.5, "regular")
            }
            SettingsField {
                width: parent.width - 28
                title: "Server address"
                text: root.settings.marluneUrl
                onEdited: t => root.settings.marluneUrl = t
            }
            SettingsField {
                width: parent.width - 28
                title: "Username"
                text: root.settings.marluneUser
                onEdited: t => root.settings.marluneUser = t
            }
            SettingsField {
                width: parent.width - 28
                title: "Password"
                secure: true
                text: root.settings.marlunePass
                onEdited: t => root.settings.marlunePass = t
            }
            Text {
                width: parent.width - 28
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "Leave the username and password blank for a server with no accounts - normal for one reachable only over Tailscale. A server published to the internet requires them."
                color: Theme.faint
                font: Theme.paperSans(12, "regular")
            }
            AccentButton {
                objectName: "saveServer"
                width: parent.width - 28
                title: root.settings.marluneSaveTitle
                enabled: root.settings.marluneSaveEnabled
                onClicked: root.settings.saveMarluneServer()
            }
            TestStatusLine {
                width: parent.width - 28
                failuresOnly: true
                testState: root.settings.marluneState
                text: root.settings.marluneText
            }
        }
        OSRow {
            width: parent.width
            symbol: "textformat.123"
            tint: Theme.cyan
            wash: 0.14
            title: "Strip track number in track names."
            subtitle: "\"01 - Hotel California\" shows as \"Hotel California\". Applies immediately."
            MarluneSwitch {
                objectName: "stripSwitch"
                label: "Strip track numbers"
                isOn: root.settings.stripTrackNumbers
                onToggled: on => root.settings.stripTrackNumbers = on
            }
        }
        OSRow {
            width: parent.width
            symbol: "square.stack.3d.down.right"
            tint: Theme.cyan
            wash: 0.14
            title: "Simplify genres"
            subtitle: "Fold \"Prog Rock\", \"Pop | Rock\", \"Soul Soul\" and friends into standard genre names."
            MarluneSwitch {
                label: "Simplify genres"
                isOn: root.settings.simplifyGenres
                onToggled: on => root.settings.simplifyGenres = on
            }
        }
    }

    // 4. Plex.
    OSCard {
        id: plexCard
        objectName: "plexCard"
        width: root.width
        header: "External Sources"
        headerSymbol: "play.rectangle"
        headerTint: Theme.cyan
        headerWash: 0.14
        padsTop: true
        readonly property int authState: root.plexStore ? root.plexStore.authState : 0
        OSRow {
            width: parent.width
            symbol: "play.rectangle"
            tint: Theme.cyan
            wash: 0.14
            title: "Plex Music"
            subtitle: "Stream your Plex music library"
            MarluneSwitch {
                objectName: "plexSwitch"
                label: "Plex"
                isOn: root.plexStore ? root.plexStore.enabled : false
                onToggled: on => { if (root.plexStore) root.plexStore.enabled = on }
            }
        }
        FormColumn {
            id: plexArea
            visible: root.plexStore !== null && root.plexStore.enabled
            spacing: 8
            readonly property int authState: plexCard.authState
            Text {
                visible: plexArea.authState === 0
                text: "Connect to Plex"
                color: Theme.accent
                font: Theme.paperSans(14, "medium")
                Accessible.role: Accessible.Button
                Accessible.name: text
                TapHandler { onTapped: root.plexStore.signIn() }
            }
            ProgressRow {
                visible: plexArea.authState >= 1 && plexArea.authState <= 3
                text: root.settings.plexProgressText(plexArea.authState)
            }
            Item {
                visible: plexArea.authState === 4
                width: parent.width - 28
                height: Math.max(connectedName.implicitHeight, disconnect.implicitHeight)
                Row {
                    spacing: 8
                    anchors.verticalCenter: parent.verticalCenter
                    SymbolIcon { symbol: "checkmark.circle.fill"; size: 16; color: Theme.cyan; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        id: connectedName
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.plexStore && root.plexStore.hasServer ? root.plexStore.serverName : "Connected"
                        textFormat: Text.PlainText
                        color: Theme.ink
                        font: Theme.paperSans(14, "regular")
                    }
                }
                Text {
                    id: disconnect
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Disconnect"
                    color: Theme.coral
                    font: Theme.paperSans(13, "medium")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    TapHandler { onTapped: root.plexStore.signOut() }
                }
            }
            Column {
                visible: plexArea.authState === 5
                spacing: 6
                width: parent.width - 28
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.plexStore ? root.plexStore.authMessage : ""
                    textFormat: Text.PlainText
                    color: Theme.coral
                    font: Theme.paperSans(12.5, "regular")
                }
                Text {
                    text: "Try Again"
                    color: Theme.accent
                    font: Theme.paperSans(14, "medium")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    TapHandler { onTapped: root.plexStore.signIn() }
                }
            }
        }
    }

    // 5 and 6. Custom playlists and stations.
    Repeater {
        model: [
            { playlists: true, tint: Theme.accent, wash: 0.15, title: "Custom Playlists",
              text: "Add M3U/M3U8 playlist URLs. Each playlist's channels show up in the Custom tab.", add: "Add Playlist",
              symbol: "music.note.list" },
            { playlists: false, tint: Theme.coral, wash: 0.14, title: "Custom Stations",
              text: "Add individual streams by URL - useful for local radio stations you have a direct link to.", add: "Add Station",
              symbol: "dot.radiowaves.left.and.right" }
        ]
        delegate: OSCard {
            id: customCard
            required property var modelData
            readonly property bool playlists: modelData.playlists
            readonly property var entries: playlists ? root.settings.customPlaylists : root.settings.customStations
            readonly property bool expanded: playlists ? root.settings.showCustomPlaylists : root.settings.showCustomStations
            objectName: playlists ? "customPlaylistsCard" : "customStationsCard"
            width: root.width
            OSRow {
                width: parent.width
                symbol: customCard.modelData.symbol
                tint: customCard.modelData.tint
                wash: customCard.modelData.wash
                title: customCard.modelData.title
                tappable: true
                Accessible.role: Accessible.Button
                Accessible.name: title
                onTapped: {
                    if (customCard.playlists) root.settings.showCustomPlaylists = !root.settings.showCustomPlaylists
                    else root.settings.showCustomStations = !root.settings.showCustomStations
                }
                Text {
                    objectName: "entryCount"
                    visible: customCard.entries.count > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: customCard.entries.count
                    color: Theme.faint
                    font: Theme.paperSans(13, "regular")
                }
                Chevron {
                    anchors.verticalCenter: parent.verticalCenter
                    open: customCard.expanded
                }
            }
            Column {
                width: parent.width
                leftPadding: 14
                rightPadding: 14
                topPadding: 2
                bottomPadding: 14
                spacing: 12
                Text {
                    width: parent.width - 28
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: customCard.modelData.text
                    color: Theme.dim
                    font: Theme.paperSans(12.5, "regular")
                }
                Repeater {
                    model: customCard.expanded ? customCard.entries : null
                    delegate: Column {
                        id: entryRow
                        required property string entryId
                        required property string name
                        required property string url
                        required property string logo
                        width: parent.width - 28
                        spacing: 8
                        LabeledField {
                            width: parent.width
                            title: "Name"
                            text: entryRow.name
                            onEdited: t => customCard.entries.setField(entryRow.entryId, "name", t)
                        }
                        LabeledField {
                            width: parent.width
                            title: customCard.playlists ? "M3U URL" : "Stream URL"
                            text: entryRow.url
                            onEdited: t => customCard.entries.setField(entryRow.entryId, "url", t)
                        }
                        LabeledField {
                            visible: !customCard.playlists
                            width: parent.width
                            title: "Logo URL (optional)"
                            text: entryRow.logo
                            onEdited: t => customCard.entries.setField(entryRow.entryId, "logo", t)
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignRight
                            text: "Remove"
                            color: Theme.coral
                            font: Theme.paperSans(13, "medium")
                            Accessible.role: Accessible.Button
                            Accessible.name: text
                            TapHandler {
                                onTapped: customCard.playlists ? root.settings.removeCustomPlaylist(entryRow.entryId)
                                                               : root.settings.removeCustomStation(entryRow.entryId)
                            }
                        }
                    }
                }
                Item {
                    objectName: customCard.playlists ? "addPlaylistButton" : "addStationButton"
                    visible: customCard.expanded
                    width: parent.width - 28
                    height: addLabel.implicitHeight + 22
                    Accessible.role: Accessible.Button
                    Accessible.name: customCard.modelData.add
                    Rectangle {
                        anchors.fill: parent
                        radius: 11
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.line
                    }
                    Text {
                        id: addLabel
                        anchors.centerIn: parent
                        text: customCard.modelData.add
                        color: Theme.accent
                        font: Theme.paperSans(14.5, "medium")
                    }
                    TapHandler {
                        onTapped: {
                            if (customCard.playlists) { root.settings.openAddPlaylist(); root.addPlaylist() }
                            else { root.settings.openAddStation(); root.addStation() }
                        }
                    }
                }
            }
        }
    }
}
