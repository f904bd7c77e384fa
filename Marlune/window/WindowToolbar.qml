import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Window

// The split layouts' toolbar controls, left to right: the secondary-server switch, the genre menu,
// the sort menu and the settings button; which show follows `controls` (tab, look, settings).
Row {
    id: root
    property QtObject controls
    spacing: 4

    ToolbarButton {
        objectName: "secondaryServerButton"
        visible: root.controls.secondaryServerVisible
        symbol: root.controls.secondaryServerSymbol
        help: "Toggle secondary server"
        onClicked: root.controls.toggleSecondaryServer()
    }
    ToolbarButton {
        id: genreButton
        objectName: "genreButton"
        visible: root.controls.genreMenuVisible
        symbol: "line.3.horizontal.decrease"
        title: root.controls.genreTitle
        help: "Show one genre"
        // The menus are made when first opened (they cost more to make than the toolbar).
        property Menu menu: null
        menuOpen: menu !== null && menu.visible
        onClicked: {
            if (!menu) menu = genreMenuComponent.createObject(genreButton)
            menu.popup(genreButton, 0, genreButton.height)
        }
        Component {
            id: genreMenuComponent
            Menu {
                id: genreMenu
                objectName: "genreMenu"
                MenuItem {
                    text: "All genres"
                    checkable: true
                    checked: root.controls.genreTitle === "All genres"
                    onTriggered: root.controls.selectGenre("")
                }
                Instantiator {
                    model: root.controls.genreOptions
                    delegate: MenuItem {
                        required property string modelData
                        text: WindowRules.menuText(modelData)
                        checkable: true
                        checked: root.controls.genreTitle === modelData
                        onTriggered: root.controls.selectGenre(modelData)
                    }
                    onObjectAdded: (index, object) => genreMenu.insertItem(index + 1, object)
                    onObjectRemoved: (index, object) => genreMenu.removeItem(object)
                }
            }
        }
    }
    ToolbarButton {
        id: sortButton
        objectName: "sortButton"
        visible: root.controls.sortVisible
        symbol: root.controls.sortMenuSymbol
        help: "Sort order"
        property Menu menu: null
        menuOpen: menu !== null && menu.visible
        onClicked: {
            if (!menu) menu = sortMenuComponent.createObject(sortButton)
            menu.popup(sortButton, 0, sortButton.height)
        }
        Component {
            id: sortMenuComponent
            Menu {
                id: sortMenu
                objectName: "sortMenu"
                Instantiator {
                    model: root.controls.sortOrders
                    delegate: MenuItem {
                        required property var modelData
                        required property int index
                        text: modelData.label
                        checkable: true
                        checked: root.controls.sortIndex === index
                        onTriggered: root.controls.selectSortOrder(index)
                    }
                    onObjectAdded: (index, object) => sortMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => sortMenu.removeItem(object)
                }
            }
        }
    }
    ToolbarButton {
        objectName: "settingsButton"
        symbol: "gear"
        help: "Settings"
        onClicked: root.controls.openSettings()
    }
}
