import QtQuick
import Marlune.Ui
import Marlune.Settings

// The Playback tab: Sonos on or off, the Sonos buffer, the auto-play channel and the local buffer.
Column {
    id: root
    required property SettingsViewModel settings
    required property LayoutSettings layout
    // The speaker manager (enabled, read and written).
    property QtObject sonosManager: null
    signal pickSonosBuffer()
    signal pickBuffer()
    signal openAutoPlay()
    readonly property bool sonosOn: sonosManager !== null && sonosManager.enabled

    OSCard {
        width: root.width
        OSRow {
            width: parent.width
            symbol: "hifispeaker.2.fill"
            tint: Theme.cyan
            wash: 0.14
            title: "Sonos"
            subtitle: "Stream playback to Sonos speakers on your network"
            MarluneSwitch {
                objectName: "sonosSwitch"
                label: "Sonos"
                isOn: root.sonosOn
                onToggled: on => { if (root.sonosManager) root.sonosManager.enabled = on }
            }
        }
        OSDivider { visible: root.sonosOn }
        OSRow {
            objectName: "sonosBufferRow"
            visible: root.sonosOn
            width: parent.width
            symbol: "speedometer"
            tint: Theme.cyan
            wash: 0.14
            title: "Sonos buffer"
            subtitle: "How much audio a speaker gets ready before it starts - higher rides out longer Wi-Fi drops"
            tappable: true
            onTapped: root.pickSonosBuffer()
            Accessible.role: Accessible.Button
            Accessible.name: title
            ValueChevronLabel { anchors.verticalCenter: parent.verticalCenter; text: root.layout.sonosBufferLabel }
        }
        OSDivider {}
        OSRow {
            objectName: "autoPlayRow"
            width: parent.width
            symbol: "alarm"
            tint: Theme.dim
            wash: 0.1
            title: "Auto-play on Launch"
            subtitle: "Start a channel when you open the app - an alarm-clock replacement"
            tappable: true
            onTapped: root.openAutoPlay()
            Accessible.role: Accessible.Button
            Accessible.name: title
            ValueChevronLabel {
                anchors.verticalCenter: parent.verticalCenter
                singleLine: true
                text: root.settings.autoPlaySummary
            }
        }
        OSDivider {}
        OSRow {
            objectName: "bufferRow"
            width: parent.width
            symbol: "speedometer"
            tint: Theme.accent
            wash: 0.15
            title: "Buffer"
            subtitle: "How much audio to keep in reserve - higher rides out drops on shaky streams"
            tappable: true
            onTapped: root.pickBuffer()
            Accessible.role: Accessible.Button
            Accessible.name: title
            ValueChevronLabel { anchors.verticalCenter: parent.verticalCenter; text: root.layout.bufferProfileLabel }
        }
    }
}
