import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Settings

// Picks one buffer profile: the title, the options with their blurbs (the stored one checked), and
// a footnote. A pick reports its id through `picked`; the owner stores it and closes the sheet.
// Cancel reports `cancelled` and changes nothing.
Rectangle {
    id: root
    property string title
    property var options: []
    property string footnote
    signal picked(string id)
    signal cancelled()
    color: Theme.ground2
    implicitWidth: 440
    implicitHeight: column.implicitHeight

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        Column {
            id: column
            width: root.width
            leftPadding: 20
            rightPadding: 20
            bottomPadding: 24
            spacing: 14
            Item {
                width: column.width - 40
                height: Math.max(titleText.implicitHeight, cancel.implicitHeight + 16)
                Text {
                    id: titleText
                    topPadding: 22
                    text: root.title
                    color: Theme.ink
                    font: Theme.titleFont(24, "semibold")
                }
                SheetButton {
                    id: cancel
                    objectName: "cancelButton"
                    anchors.right: parent.right
                    y: 16
                    text: "Cancel"
                    flat: true
                    onClicked: root.cancelled()
                }
            }
            Rectangle {
                width: column.width - 40
                height: optionColumn.implicitHeight
                radius: 16
                color: Theme.card
                border.width: 1
                border.color: Qt.rgba(Theme.faint.r, Theme.faint.g, Theme.faint.b, 0.6)
                clip: true
                Column {
                    id: optionColumn
                    width: parent.width
                    Repeater {
                        model: root.options
                        delegate: Column {
                            id: option
                            required property var modelData
                            required property int index
                            width: optionColumn.width
                            Rectangle {
                                visible: option.index >= 1
                                width: parent.width
                                height: 1
                                color: Qt.rgba(Theme.faint.r, Theme.faint.g, Theme.faint.b, 0.21)
                            }
                            Rectangle {
                                objectName: "option_" + option.modelData.id
                                width: parent.width
                                height: texts.implicitHeight + 28
                                color: option.modelData.selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1) : "transparent"
                                Accessible.role: Accessible.Button
                                Accessible.name: option.modelData.label
                                Column {
                                    id: texts
                                    x: 16
                                    y: 14
                                    width: parent.width - 32 - (check.visible ? check.width + 12 : 0)
                                    spacing: 3
                                    Text {
                                        text: option.modelData.label
                                        color: Theme.ink
                                        font: Theme.paperSans(15, "semibold")
                                    }
                                    Text {
                                        width: parent.width
                                        wrapMode: Text.Wrap
                                        text: option.modelData.blurb
                                        color: Theme.dim
                                        font: Theme.paperSans(13, "regular")
                                    }
                                }
                                SymbolIcon {
                                    id: check
                                    visible: option.modelData.selected
                                    anchors.right: parent.right
                                    anchors.rightMargin: 16
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: "checkmark"
                                    size: 16
                                    color: Theme.accent
                                    Accessible.name: "Selected"
                                }
                                // Its own press: the pick closes the sheet, and the click must not
                                // then land on the row under it.
                                TapHandler {
                                    gesturePolicy: TapHandler.ReleaseWithinBounds
                                    onTapped: root.picked(option.modelData.id)
                                }
                            }
                        }
                    }
                }
            }
            Text {
                width: column.width - 40
                leftPadding: 4
                rightPadding: 4
                wrapMode: Text.Wrap
                text: root.footnote
                color: Theme.faint
                font: Theme.paperSans(12.5, "regular")
            }
        }
    }
}
