import QtQuick
import Marlune.App
import Marlune.Friends

// The friends tab's page; the window makes it (and loads its module) when the tab first shows.
FriendsView {
    id: page
    required property MainWindowController controller
    objectName: "friendsView"
    store: page.controller.friends
    onTuneToFriend: (channel) => page.controller.tuneToFriend(channel)
}
