import QtQuick
import Marlune.Ui
import Marlune.App
import Marlune.Library

// The personal library tab's page; the window makes it (and loads its module) when the tab first shows.
MarluneLibraryView {
    id: page
    required property MainWindowController controller
    objectName: "libraryView"
    store: page.controller.library
    actions: page.controller.libraryActions
    // The paper look's tab layout has the window's own search field.
    hasPaperQuery: page.controller.tabLayout && Theme.isPaper
    paperQuery: page.controller.state.searchText
    onOpenSettings: page.controller.controls.openServerSettings()
}
