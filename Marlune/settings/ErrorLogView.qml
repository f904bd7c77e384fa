import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Settings

// The error log page: a note, Share, the outcome, the count with Clear, and the entries newest first.
Rectangle {
    id: root
    required property ErrorLogViewModel log
    color: Theme.ground

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
        Column {
            id: column
            width: root.width
            leftPadding: 16
            rightPadding: 16
            topPadding: 8
            bottomPadding: 36
            spacing: 14
            readonly property real inner: width - 32
            Text {
                objectName: "pageTitle"
                x: 2
                text: "Error logs"
                color: Theme.ink
                font: Theme.titleFont(22, "bold")
                Accessible.role: Accessible.Heading
            }
            Text {
                width: column.inner
                wrapMode: Text.Wrap
                text: "Recent errors and warnings from the app. Click Share to send them to the developer so they can see what went wrong on your device. Your provider address and login are removed before these are sent."
                color: Theme.dim
                font: Theme.paperSans(13.5, "regular")
            }
            AccentButton {
                objectName: "shareButton"
                width: column.inner
                title: root.log.shareTitle
                enabled: root.log.canShare
                onClicked: root.log.share()
            }
            Text {
                objectName: "shareStatus"
                visible: root.log.hasStatus
                width: column.inner
                wrapMode: Text.Wrap
                text: root.log.status
                textFormat: Text.PlainText
                color: root.log.statusIsError ? Theme.coral : Theme.cyan
                font: Theme.paperSans(12.5, "regular")
            }
            Item {
                width: column.inner
                height: Math.max(countText.implicitHeight, clearButton.implicitHeight)
                Text {
                    id: countText
                    objectName: "countText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.log.countText
                    color: Theme.faint
                    font: Theme.paperSans(12.5, "regular")
                }
                Text {
                    id: clearButton
                    objectName: "clearButton"
                    visible: root.log.count > 0
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Clear"
                    color: Theme.faint
                    font: Theme.paperSans(13, "regular")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    TapHandler { onTapped: root.log.clear() }
                }
            }
            OSCard {
                width: column.inner
                Text {
                    visible: root.log.count === 0
                    width: parent.width
                    topPadding: 28
                    bottomPadding: 28
                    horizontalAlignment: Text.AlignHCenter
                    text: "No errors logged. That's a good thing."
                    color: Theme.faint
                    font: Theme.paperSans(14, "regular")
                }
                Repeater {
                    model: root.log
                    delegate: Column {
                        id: entry
                        required property int index
                        required property string level
                        required property string tint
                        required property string tag
                        required property string time
                        required property string message
                        width: parent.width
                        OSDivider { visible: entry.index > 0 }
                        Column {
                            width: parent.width
                            leftPadding: 14
                            rightPadding: 14
                            topPadding: 11
                            bottomPadding: 11
                            spacing: 4
                            Item {
                                width: parent.width - 28
                                height: Math.max(levelText.implicitHeight, timeText.implicitHeight)
                                Row {
                                    spacing: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    Text {
                                        id: levelText
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: entry.level
                                        textFormat: Text.PlainText
                                        font: Theme.paperSans(10, "bold")
                                        color: entry.tint === "coral" ? Theme.coral : entry.tint === "amber" ? "#FFB74D" : Theme.faint
                                    }
                                    Text {
                                        visible: entry.tag !== ""
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: entry.tag
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font: Theme.paperSans(11, "regular")
                                        color: Theme.faint
                                    }
                                }
                                Text {
                                    id: timeText
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: entry.time
                                    font: Theme.paperSans(11, "regular")
                                    color: Theme.faint
                                }
                            }
                            Text {
                                width: parent.width - 28
                                wrapMode: Text.Wrap
                                text: entry.message
                                textFormat: Text.PlainText
                                font.family: "monospace"
                                font.pointSize: 12.5 * 0.75
                                color: Theme.dim
                            }
                        }
                    }
                }
            }
        }
    }
}
