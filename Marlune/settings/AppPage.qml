import QtQuick
import Marlune.Ui
import Marlune.Settings

// The App tab: the look, help and information rows, and the window icon.
Column {
    id: root
    required property SettingsViewModel settings
    property AppIconPicker iconPicker: null
    property bool hasWelcomeTour: false
    signal welcomeTour()
    signal openErrorLog()
    signal openDisconnectLog()
    spacing: 18

    OSCard {
        width: root.width
        header: "Theme"
        headerSymbol: "circle.lefthalf.filled"
        headerTint: Theme.accent
        headerWash: 0.15
        Repeater {
            model: root.settings.themeRows
            delegate: Column {
                id: themeRow
                required property var modelData
                required property int index
                width: parent.width
                // The Daylight looks put no divider above the first row.
                OSDivider { visible: themeRow.index > 0 || !Theme.isDaylightLook }
                OSRow {
                    objectName: "theme_" + themeRow.index
                    width: parent.width
                    symbol: themeRow.modelData.symbol
                    tint: Theme.accent
                    wash: 0.15
                    title: themeRow.modelData.title
                    subtitle: themeRow.modelData.subtitle
                    tappable: true
                    onTapped: root.settings.selectTheme(themeRow.index)
                    Accessible.role: Accessible.Button
                    Accessible.name: title
                    Accessible.selected: themeRow.modelData.selected
                    SymbolIcon {
                        visible: themeRow.modelData.selected
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "checkmark"
                        size: 17
                        color: Theme.accent
                    }
                }
            }
        }
    }

    OSCard {
        width: root.width
        ChevronButtonRow {
            objectName: "welcomeTourRow"
            visible: root.hasWelcomeTour
            width: parent.width
            symbol: "arrow.clockwise"
            tint: Theme.accent
            wash: 0.15
            title: "Welcome tour"
            subtitle: "Replay the first-launch setup - prefilled from your current settings"
            onClicked: root.welcomeTour()
        }
        OSDivider { visible: root.hasWelcomeTour }
        ChevronButtonRow {
            objectName: "errorLogsRow"
            width: parent.width
            symbol: "ladybug"
            tint: Theme.coral
            wash: 0.14
            title: "Error logs"
            subtitle: "See recent errors and share them with the developer - your provider address and login are removed first"
            onClicked: root.openErrorLog()
        }
        OSDivider {}
        ChevronButtonRow {
            objectName: "disconnectLogRow"
            width: parent.width
            symbol: "waveform.slash"
            tint: Theme.cyan
            wash: 0.14
            title: "Disconnect log"
            subtitle: "The last " + 10 + " times audio stopped on its own, and why - headphones, network, or the stream"
            onClicked: root.openDisconnectLog()
        }
        OSDivider {}
        ChevronButtonRow {
            objectName: "aboutRow"
            width: parent.width
            symbol: "info.circle"
            tint: Theme.dim
            wash: 0.1
            title: "About"
            subtitle: "Version " + root.settings.appVersionText
            chevron: false
            clickable: false
        }
    }

    OSCard {
        width: root.width
        header: "App Icon"
        headerSymbol: "paintpalette"
        headerTint: Theme.accent
        headerWash: 0.15
        padsTop: true
        AppIconPickerStrip {
            width: parent.width
            picker: root.iconPicker
        }
    }
}
