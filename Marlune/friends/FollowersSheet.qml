import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The people who follow this device, as a sheet: report one (a report sheet of its own, then its
// outcome), or remove one after a confirmation. "Done", Escape or a click outside close it.
Popup {
    id: root
    // The screen's presenter (followers state and actions) and the store's followers model.
    property QtObject screen
    property var model
    readonly property bool shown: screen ? screen.showFollowers : false
    readonly property int count: list.count

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 40 : 440)
    height: Math.min(520, parent ? parent.height - 40 : 520)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: if (shown) screen.showFollowers = false

    background: Rectangle {
        color: Theme.ground
        radius: 14
        border.color: Theme.line
        border.width: 1
    }

    contentItem: Item {
        Item {
            id: toolbar
            width: parent.width
            height: 48
            Text {
                anchors.centerIn: parent
                text: "Followers"
                font: Theme.themedFont("headline")
                color: Theme.ink
            }
            FriendsButton {
                objectName: "followersDone"
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                text: "Done"
                font: Theme.themedFont("body", "semibold")
                onClicked: root.close()
            }
        }
        Rectangle { id: rule; anchors.top: toolbar.bottom; width: parent.width; height: 1; color: Theme.line }
        ListView {
            id: list
            objectName: "followersList"
            anchors { top: rule.bottom; left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
            clip: true
            spacing: 0
            reuseItems: true
            model: root.model
            header: Item {
                width: list.width
                height: list.count === 0 ? empty.implicitHeight + 12 : 0
                Text {
                    id: empty
                    objectName: "noFollowers"
                    width: parent.width
                    visible: list.count === 0
                    text: "No one follows you right now."
                    wrapMode: Text.Wrap
                    font: Theme.themedFont("body")
                    color: Theme.dim
                }
            }
            delegate: Item {
                id: row
                required property string ref
                required property string displayName
                required property int index
                objectName: "follower-" + ref
                width: list.width
                height: 44
                Rectangle {
                    visible: row.index > 0
                    width: parent.width
                    height: 1
                    color: Theme.line
                }
                Row {
                    anchors.fill: parent
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - report.width - remove.width - 2 * parent.spacing
                        text: row.displayName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Theme.themedFont("body")
                        color: Theme.ink
                    }
                    FriendsButton {
                        id: report
                        objectName: "reportFollower"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "flag"
                        color: Theme.dim
                        padding: 6
                        accessibleName: "Report " + row.displayName
                        onClicked: root.screen.reportFollower(row.ref)
                    }
                    FriendsButton {
                        id: remove
                        objectName: "removeFollower"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Remove"
                        color: "#E5484D"
                        onClicked: root.screen.askRemoveFollower(row.ref)
                    }
                }
            }
        }
    }

    FriendsAlert {
        objectName: "removeAlert"
        shown: root.screen ? root.screen.removeShown : false
        title: root.screen ? root.screen.removeTitle : ""
        message: "They'll stop seeing what you're listening to and can't follow you again, even with a new code."
        actions: [
            { key: "remove", label: "Remove", role: "destructive" },
            { key: "cancel", label: "Cancel", role: "cancel" }
        ]
        onChosen: (key) => key === "remove" ? root.screen.confirmRemoveFollower() : root.screen.cancelRemoveFollower()
        onDismissed: root.screen.cancelRemoveFollower()
    }
    ReportSheet {
        objectName: "followerReportSheet"
        shown: root.screen ? root.screen.followerReportOpen : false
        title: root.screen ? root.screen.followerReportTitle : ""
        reasons: root.screen ? root.screen.reportReasons : []
        onSend: (reason, details) => root.screen.sendReport(true, reason, details)
        onDismissed: root.screen.closeReport(true)
    }
    FriendsAlert {
        objectName: "followerReportResult"
        shown: root.screen ? root.screen.followerReportResultShown : false
        title: root.screen ? root.screen.followerReportResultTitle : ""
        message: root.screen ? root.screen.followerReportResultMessage : ""
        actions: [{ key: "ok", label: "OK", role: "cancel" }]
        onChosen: root.screen.clearReportResult(true)
        onDismissed: root.screen.clearReportResult(true)
    }
}
