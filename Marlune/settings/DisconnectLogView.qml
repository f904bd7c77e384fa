import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Settings

// The settings page "Disconnect log": why playback stopped without the user stopping it, newest first,
// with Clear.
Rectangle {
    id: root
    property DisconnectLogModel model
    readonly property string title: "Disconnect log"
    color: Theme.ground

    function font(size, weight) { return Theme.isPaper ? Theme.paperSans(size, weight) : Theme.systemFont(size, weight) }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: column.height + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
        Column {
            id: column
            x: 16
            y: 16
            width: scroll.width - 32
            spacing: 14
            Text {
                objectName: "pageTitle"
                text: root.title
                textFormat: Text.PlainText
                color: Theme.ink
                font: Theme.titleFont(22, "bold")
                Accessible.role: Accessible.Heading
            }
            Text {
                objectName: "explanation"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "Why playback stopped when you didn't stop it - headphones out, network drops, or the stream itself. Only the last " + 10 + " are kept, so this never grows."
                font: root.font(14, "regular")
                color: Theme.dim
            }
            Item {
                width: parent.width
                height: Math.max(countText.implicitHeight, clearButton.implicitHeight)
                Text {
                    id: countText
                    objectName: "countLine"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model ? root.model.countLine : ""
                    textFormat: Text.PlainText
                    font: root.font(12.5, "regular")
                    color: Theme.faint
                }
                Text {
                    id: clearButton
                    objectName: "clearButton"
                    visible: root.model !== null && root.model.count > 0
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Clear"
                    textFormat: Text.PlainText
                    font: root.font(14, "medium")
                    color: Theme.faint
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.onPressAction: root.model.clear()
                    activeFocusOnTab: true
                    Keys.onSpacePressed: root.model.clear()
                    Keys.onReturnPressed: root.model.clear()
                    FocusRing {}
                    MouseArea { anchors.fill: parent; onClicked: root.model.clear() }
                }
            }
            Rectangle {
                objectName: "card"
                width: parent.width
                height: rows.height
                radius: Theme.cardRadius
                color: Theme.card
                Column {
                    id: rows
                    width: parent.width
                    Text {
                        objectName: "emptyText"
                        visible: !root.model || root.model.count === 0
                        width: parent.width
                        topPadding: 28
                        bottomPadding: 28
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        text: "No disconnects recorded. Smooth sailing."
                        font: root.font(14, "regular")
                        color: Theme.faint
                    }
                    Repeater {
                        model: root.model
                        delegate: Column {
                            id: row
                            required property int index
                            required property string title
                            required property string time
                            required property string detail
                            objectName: "event" + index
                            width: rows.width
                            Accessible.role: Accessible.StaticText
                            Accessible.name: title + ", " + time + (detail !== "" ? ", " + detail : "")
                            Rectangle { visible: row.index > 0; x: 14; width: parent.width - 14; height: 1; color: Theme.line }
                            Column {
                                x: 14
                                width: parent.width - 28
                                topPadding: 11
                                bottomPadding: 11
                                spacing: 2
                                Item {
                                    width: parent.width
                                    height: Math.max(kind.implicitHeight, when.implicitHeight)
                                    Text {
                                        id: kind
                                        anchors.left: parent.left
                                        anchors.right: when.left
                                        anchors.rightMargin: 8
                                        anchors.baseline: when.baseline
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                        text: row.title
                                        font: root.font(15, "medium")
                                        color: Theme.ink
                                    }
                                    Text {
                                        id: when
                                        anchors.right: parent.right
                                        anchors.bottom: parent.bottom
                                        textFormat: Text.PlainText
                                        text: row.time
                                        font: root.font(11.5, "regular")
                                        color: Theme.faint
                                    }
                                }
                                Text {
                                    visible: row.detail !== ""
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    textFormat: Text.PlainText
                                    text: row.detail
                                    font: root.font(13, "regular")
                                    color: Theme.dim
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
