import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Friends

// The Friends tab: a spinner until this device has joined, then the "You" card and the people it
// follows, with every alert and sheet of the feature. All state and rules are the presenter's
// (FriendsScreen); this file lays them out. A click on a friend who is listening asks the window to
// tune in (`tuneToFriend`).
Item {
    id: root
    // The window's friends store.
    property QtObject store: null
    // The presenter; tests hand in one with their own clock.
    property FriendsScreen screen: FriendsScreen {}
    readonly property bool registered: store ? store.registered : false
    signal tuneToFriend(string channel)

    Binding { target: root.screen; property: "store"; value: root.store }
    Connections {
        target: root.screen
        function onTuneToFriend(channel) { root.tuneToFriend(channel) }
    }

    // Each showing of the page joins a device that has not joined yet.
    onVisibleChanged: if (visible) screen.appeared()
    Component.onCompleted: if (visible) screen.appeared()
    Shortcut { sequence: StandardKey.Refresh; enabled: root.visible && root.registered; onActivated: root.screen.refresh() }

    ListView {
        id: page
        objectName: "friendsList"
        anchors.fill: parent
        clip: true
        spacing: 10
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: page.contentHeight > page.height }
        model: root.registered && root.screen.showRows ? root.store.followingModel : null

        header: Column {
            x: 16
            width: page.width - 32
            topPadding: 16
            bottomPadding: 6
            spacing: 16
            Item {
                objectName: "joining"
                visible: !root.registered
                width: parent.width
                height: 200
                BusyIndicator {
                    objectName: "joiningSpinner"
                    anchors.centerIn: parent
                    running: parent.visible
                    // The styles draw it in one of these roles.
                    palette.dark: Theme.dim
                    palette.text: Theme.dim
                    palette.windowText: Theme.dim
                }
            }
            FriendsYouCard {
                objectName: "youCard"
                visible: root.registered
                width: parent.width
                nameText: root.screen.nameText
                followersText: root.screen.followersText
                followersEnabled: root.screen.followersEnabled
                shareCode: root.screen.shareCodeText
                sharing: root.store ? root.store.presenceOptIn : false
                sharingCaption: root.screen.sharingCaption
                onRename: root.screen.editName()
                onOpenFollowers: root.screen.openFollowers()
                onCopyShareCode: root.screen.copyShareCode()
                onSharingToggled: (on) => root.screen.setSharing(on)
                onRotateCode: root.screen.askRotate()
                onAddFriend: root.screen.addFriend()
            }
            Item {
                visible: root.registered
                width: parent.width
                height: followingTitle.implicitHeight + 4
                Text {
                    id: followingTitle
                    y: 4
                    text: "Following"
                    font: Theme.themedFont("title3", "semibold")
                    color: Theme.ink
                }
                FriendsButton {
                    objectName: "refreshButton"
                    anchors { right: parent.right; verticalCenter: followingTitle.verticalCenter }
                    symbol: "arrow.clockwise"
                    color: Theme.dim
                    padding: 4
                    accessibleName: "Refresh"
                    enabled: !root.screen.refreshing
                    onClicked: root.screen.refresh()
                }
            }
        }

        delegate: Item {
            id: slot
            required property string deviceId
            required property string displayName
            required property string statusText
            required property string channelLine
            width: page.width
            height: row.implicitHeight
            FollowedRow {
                id: row
                objectName: "friend-" + slot.deviceId
                x: 16
                width: parent.width - 32
                displayName: slot.displayName
                statusText: slot.statusText
                channelLine: slot.channelLine
                onTapped: root.screen.tapFriend(slot.deviceId)
                onUnfollow: root.screen.unfollowFriend(slot.deviceId)
                onReport: root.screen.reportFriend(slot.deviceId)
            }
        }

        footer: Item {
            width: page.width
            height: empty.visible ? empty.implicitHeight + 48 + 16 : 16
            Column {
                id: empty
                objectName: "emptyFollowing"
                visible: root.registered && root.screen.showEmptyState
                x: 16
                y: 24
                width: parent.width - 32
                spacing: 8
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: "person.2"
                    size: 32
                    color: Theme.faint
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "No one yet. Click Add friend and enter someone's 6-character code."
                    font: Theme.themedFont("footnote")
                    color: Theme.dim
                }
            }
        }
    }

    AddFriendDialog {
        objectName: "addFriendAlert"
        shown: root.screen.showAddFriend
        rules: root.screen
        onConfirm: (code) => root.screen.follow(code)
        onDismissed: root.screen.showAddFriend = false
    }
    FriendsAlert {
        objectName: "termsAlert"
        shown: root.screen.showTerms
        title: "Choose a display name"
        message: "People who follow you see this name. Offensive or abusive names aren't allowed and can be removed. By tapping Agree you accept the Marlune Terms of Use."
        actions: [
            { key: "agree", label: "Agree", role: "normal" },
            { key: "read", label: "Read the Terms", role: "normal" },
            { key: "cancel", label: "Cancel", role: "cancel" }
        ]
        onChosen: (key) => key === "agree" ? root.screen.agreeToTerms()
                         : key === "read" ? root.screen.readTerms() : root.screen.showTerms = false
        onDismissed: root.screen.showTerms = false
    }
    FollowersSheet {
        objectName: "followersSheet"
        screen: root.screen
        model: root.store ? root.store.followersModel : null
    }
    ReportSheet {
        objectName: "reportSheet"
        shown: root.screen.reportOpen
        title: root.screen.reportTitle
        reasons: root.screen.reportReasons
        onSend: (reason, details) => root.screen.sendReport(false, reason, details)
        onDismissed: root.screen.closeReport(false)
    }
    FriendsAlert {
        objectName: "reportResultAlert"
        shown: root.screen.reportResultShown
        title: root.screen.reportResultTitle
        message: root.screen.reportResultMessage
        actions: [{ key: "ok", label: "OK", role: "cancel" }]
        onChosen: root.screen.clearReportResult(false)
        onDismissed: root.screen.clearReportResult(false)
    }
    RenameDialog {
        objectName: "renameAlert"
        shown: root.screen.showRename
        current: root.screen.renameCurrent
        rules: root.screen
        onConfirm: (name) => root.screen.saveName(name)
        onDismissed: root.screen.showRename = false
    }
    FriendsAlert {
        objectName: "rotateAlert"
        shown: root.screen.showConfirmRotate
        title: "Rotate share code?"
        message: "Generates a new code. Anyone with your old code can no longer follow you with it - but anyone already following you stays."
        actions: [
            { key: "rotate", label: "Rotate", role: "destructive" },
            { key: "cancel", label: "Cancel", role: "cancel" }
        ]
        onChosen: (key) => key === "rotate" ? root.screen.rotateCode() : root.screen.showConfirmRotate = false
        onDismissed: root.screen.showConfirmRotate = false
    }
    FriendsAlert {
        objectName: "errorAlert"
        shown: root.screen.showError
        title: "Friends"
        message: root.screen.errorText
        actions: [{ key: "ok", label: "OK", role: "cancel" }]
        onChosen: root.screen.dismissError()
        onDismissed: root.screen.dismissError()
    }
}
