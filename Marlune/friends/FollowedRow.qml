import QtQuick
import Marlune.Ui

// One followed user as a card: a note tile, the name, what they play (or why nothing shows) and the
// channel under a song, then report and unfollow. A click elsewhere on the card is `tapped`.
Item {
    id: root
    property string displayName
    property string statusText
    property string channelLine // empty: no third line
    signal tapped()
    signal unfollow()
    signal report()

    implicitHeight: content.implicitHeight + 24
    implicitWidth: 320

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.card
    }
    MouseArea {
        objectName: "rowTap"
        anchors.fill: parent
        onClicked: root.tapped()
    }
    Row {
        id: content
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 12
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 8
            color: Theme.cardHi
            SymbolIcon { anchors.centerIn: parent; symbol: "music.note"; size: 18; color: Theme.dim }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - 44 - flag.width - close.width - 3 * content.spacing
            spacing: 2
            Text {
                objectName: "friendName"
                width: parent.width
                text: root.displayName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.themedFont("body", "medium")
                color: Theme.ink
            }
            Text {
                objectName: "friendStatus"
                width: parent.width
                text: root.statusText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.themedFont("caption")
                color: Theme.dim
            }
            Text {
                objectName: "friendChannel"
                width: parent.width
                visible: root.channelLine !== ""
                text: root.channelLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.themedFont("caption2")
                color: Theme.faint
            }
        }
        FriendsButton {
            id: flag
            objectName: "reportButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "flag"
            color: Theme.faint
            padding: 8
            implicitHeight: 15 + 16
            accessibleName: "Report " + root.displayName
            onClicked: root.report()
        }
        FriendsButton {
            id: close
            objectName: "unfollowButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark"
            color: Theme.faint
            padding: 8
            implicitHeight: 15 + 16
            accessibleName: "Unfollow " + root.displayName
            onClicked: root.unfollow()
        }
    }
}
