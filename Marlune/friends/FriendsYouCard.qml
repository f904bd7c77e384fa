import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The "You" card: this device's display name with the rename pencil, the follower count (opens the
// followers), the share code (a click copies it), the sharing switch, "Rotate code" and "Add friend".
Rectangle {
    id: root
    property string nameText
    property string followersText
    property bool followersEnabled: false
    property string shareCode
    property bool sharing: false
    property string sharingCaption
    signal rename()
    signal openFollowers()
    signal copyShareCode()
    signal sharingToggled(bool on)
    signal rotateCode()
    signal addFriend()

    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: Theme.card

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        Text { text: "You"; font: Theme.themedFont("caption"); color: Theme.dim }
        Item {
            width: parent.width
            height: Math.max(nameLabel.implicitHeight, pencil.implicitHeight)
            Text {
                id: nameLabel
                objectName: "displayName"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - pencil.width - 8
                text: root.nameText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.themedFont("title2", "semibold")
                color: Theme.ink
            }
            FriendsButton {
                id: pencil
                objectName: "renameButton"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                symbol: "pencil"
                symbolSize: 18
                padding: 4
                accessibleName: "Display name"
                onClicked: root.rename()
            }
        }
        FriendsButton {
            objectName: "followersButton"
            text: root.followersText
            font: Theme.themedFont("subheadline")
            color: Theme.dim
            enabled: root.followersEnabled
            onClicked: root.openFollowers()
        }
        Rectangle {
            objectName: "shareCodeButton"
            width: parent.width
            height: codeColumn.implicitHeight + 24
            radius: 12
            color: Theme.cardHi
            Accessible.role: Accessible.Button
            Accessible.name: "Your share code " + root.shareCode
            Accessible.onPressAction: root.copyShareCode()
            Column {
                id: codeColumn
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text { text: "Your share code"; font: Theme.themedFont("caption"); color: Theme.dim }
                Text {
                    objectName: "shareCode"
                    text: root.shareCode
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: 28
                    font.bold: true
                    font.letterSpacing: 4
                    color: Theme.ink
                }
            }
            SymbolIcon {
                anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                symbol: "doc.on.doc"
                size: 18
                color: Theme.dim
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.copyShareCode()
            }
        }
        Text {
            width: parent.width
            text: "Share this code with friends so they can follow what you're listening to."
            wrapMode: Text.Wrap
            font: Theme.themedFont("caption")
            color: Theme.faint
        }
        Item {
            width: parent.width
            height: sharingLabel.implicitHeight + 4
            Column {
                id: sharingLabel
                y: 4
                width: parent.width - sharingSwitch.width - 8
                spacing: 2
                Text { text: "Share what I'm listening to"; font: Theme.themedFont("body"); color: Theme.ink }
                Text {
                    objectName: "sharingCaption"
                    width: parent.width
                    text: root.sharingCaption
                    wrapMode: Text.Wrap
                    font: Theme.themedFont("caption")
                    color: Theme.dim
                }
            }
            Switch {
                id: sharingSwitch
                objectName: "sharingSwitch"
                anchors { right: parent.right; verticalCenter: sharingLabel.verticalCenter }
                palette.highlight: Theme.accent
                palette.button: Theme.cardHi
                Accessible.name: "Share what I'm listening to"
                // Shows the store's value: a click asks for the change and the switch follows the answer.
                checked: root.sharing
                onToggled: {
                    const wanted = checked
                    checked = Qt.binding(() => root.sharing)
                    root.sharingToggled(wanted)
                }
            }
        }
        Item {
            width: parent.width
            height: Math.max(rotate.implicitHeight, add.implicitHeight)
            FriendsButton {
                id: rotate
                objectName: "rotateButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Rotate code"
                symbol: "arrow.triangle.2.circlepath"
                color: Theme.dim
                onClicked: root.rotateCode()
            }
            FriendsButton {
                id: add
                objectName: "addFriendButton"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                prominent: true
                text: "Add friend"
                symbol: "plus"
                onClicked: root.addFriend()
            }
        }
    }
}
