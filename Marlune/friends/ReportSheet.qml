import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The report form as a sheet: one reason from the list and optional details. "Report" sends once
// (it stays disabled afterwards; the host closes the sheet when the outcome is known); "Cancel",
// Escape or a click outside close it at once. Each opening starts at the first reason, empty.
Popup {
    id: root
    property bool shown: false
    property string title
    property var reasons: [] // [{key, label}]
    property string reason: ""
    property bool sending: false
    readonly property string details: detailsField.text
    signal send(string reason, string details)
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 40 : 440)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onAboutToShow: {
        reason = reasons.length > 0 ? reasons[0].key : ""
        detailsField.text = ""
        sending = false
    }
    onClosed: if (shown) dismissed()

    background: Rectangle {
        color: Theme.ground
        radius: 14
        border.color: Theme.line
        border.width: 1
    }

    contentItem: Column {
        spacing: 0
        // The toolbar: Cancel, the title, Report.
        Item {
            width: parent.width
            height: 48
            FriendsButton {
                objectName: "reportCancel"
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                text: "Cancel"
                onClicked: root.close()
            }
            Text {
                objectName: "reportTitle"
                anchors.centerIn: parent
                width: parent.width - 200
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.themedFont("headline")
                color: Theme.ink
            }
            FriendsButton {
                objectName: "reportSend"
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                text: "Report"
                font: Theme.themedFont("body", "semibold")
                enabled: !root.sending
                onClicked: {
                    root.sending = true
                    root.send(root.reason, root.details)
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.line }
        Column {
            x: 16
            width: parent.width - 32
            topPadding: 14
            bottomPadding: 18
            spacing: 8
            Text {
                text: "Reason"
                font: Theme.themedFont("footnote", "semibold")
                color: Theme.dim
            }
            Rectangle {
                width: parent.width
                height: choices.implicitHeight
                radius: 10
                color: Theme.card
                Column {
                    id: choices
                    width: parent.width
                    Repeater {
                        model: root.reasons
                        delegate: Item {
                            id: choice
                            required property var modelData
                            required property int index
                            readonly property bool chosen: root.reason === modelData.key
                            objectName: "reason-" + modelData.key
                            width: choices.width
                            height: 40
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: modelData.label
                            Accessible.checked: chosen
                            Rectangle {
                                visible: choice.index > 0
                                x: 14
                                width: parent.width - 14
                                height: 1
                                color: Theme.line
                            }
                            Text {
                                anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                                text: choice.modelData.label
                                font: Theme.themedFont("body")
                                color: Theme.ink
                            }
                            SymbolIcon {
                                anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                                visible: choice.chosen
                                symbol: "checkmark"
                                size: 15
                                color: Theme.accent
                            }
                            MouseArea { anchors.fill: parent; onClicked: root.reason = choice.modelData.key }
                        }
                    }
                }
            }
            Item { width: 1; height: 6 }
            Text {
                text: "Anything else (optional)"
                font: Theme.themedFont("footnote", "semibold")
                color: Theme.dim
            }
            Rectangle {
                readonly property real lineHeight: fontMetrics.lineSpacing
                width: parent.width
                // Three to six lines; longer text scrolls.
                height: Math.min(Math.max(detailsField.contentHeight, 3 * lineHeight), 6 * lineHeight) + 16
                radius: 10
                color: Theme.card
                FontMetrics { id: fontMetrics; font: detailsField.font }
                Flickable {
                    id: detailsFlick
                    anchors.fill: parent
                    anchors.margins: 8
                    contentHeight: detailsField.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    TextArea.flickable: TextArea {
                        id: detailsField
                        objectName: "detailsField"
                        placeholderText: "Details"
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: Theme.themedFont("body")
                        color: Theme.ink
                        placeholderTextColor: Theme.faint
                        padding: 0
                        background: null
                    }
                }
            }
        }
    }
}
