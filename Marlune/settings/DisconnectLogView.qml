import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Settings

// The disconnect log page: the last times audio stopped on its own, newest first, and Clear.
Rectangle {
    id: root
    required property DisconnectLogRows events
    color: Theme.ground

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        Column {
            id: column
            width: root.width
            leftPadding: 16
            rightPadding: 16
            topPadding: 8
            bottomPadding: 36
            spacing: 14
            Item {
                width: column.width - 32
                height: title.implicitHeight
                Text {
                    id: title
                    text: "Disconnect log"
                    color: Theme.ink
                    font: Theme.titleFont(22, "bold")
                }
                Text {
                    visible: root.events.count > 0
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Clear"
                    color: Theme.faint
                    font: Theme.paperSans(13, "regular")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    TapHandler { onTapped: root.events.clear() }
                }
            }
            OSCard {
                width: column.width - 32
                Text {
                    visible: root.events.count === 0
                    width: parent.width
                    topPadding: 28
                    bottomPadding: 28
                    horizontalAlignment: Text.AlignHCenter
                    text: "Nothing stopped the audio on its own yet."
                    color: Theme.faint
                    font: Theme.paperSans(14, "regular")
                }
                Repeater {
                    model: root.events
                    delegate: Column {
                        id: event
                        required property int index
                        required property string description
                        required property string station
                        required property string detail
                        required property string time
                        width: parent.width
                        OSDivider { visible: event.index > 0 }
                        Column {
                            width: parent.width
                            leftPadding: 14
                            rightPadding: 14
                            topPadding: 11
                            bottomPadding: 11
                            spacing: 3
                            Text {
                                width: parent.width - 28
                                wrapMode: Text.Wrap
                                text: event.description
                                textFormat: Text.PlainText
                                color: Theme.ink
                                font: Theme.paperSans(14, "medium")
                            }
                            Text {
                                width: parent.width - 28
                                wrapMode: Text.Wrap
                                text: [event.station, event.detail, event.time].filter(t => t !== "").join("  ·  ")
                                textFormat: Text.PlainText
                                color: Theme.faint
                                font: Theme.paperSans(12, "regular")
                            }
                        }
                    }
                }
            }
        }
    }
}
