import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Window
import ".."

// The window by keyboard alone: the Tab order through the window in every layout, the sidebar's and
// the tab bars' arrows, the list's current row, Enter and the Menu key, and the window's shortcuts.
Item {
    id: top
    width: 1100
    height: 700

    Component {
        id: fixtureComponent
        WindowFixture { anchors.fill: parent }
    }

    TestCase {
        name: "WindowKeyboard"
        when: windowShown

        // `look`: "light", "dark", "paper" or "default" (the classic look).
        function make(look, properties) {
            Theme.applyTheme(look)
            const props = Object.assign({
                satelliteModel: fixtures.channels(300),
                musicChoiceModel: fixtures.channels(20, "mc-"),
                favoritesModel: fixtures.channels(0, "fav-"),
                customModel: fixtures.channels(0, "cu-"),
                radioModel: fixtures.channels(0, "rb-"),
                activeChannel: { id: "ch-1", name: "Channel 1" }
            }, properties || {})
            const fixture = createTemporaryObject(fixtureComponent, top, props)
            verify(fixture)
            waitForRendering(fixture)
            return fixture
        }
        function cleanup() { Theme.applyTheme("light") }
        function focused() { return top.Window.activeFocusItem }
        // The stop of the Tab order that holds the keyboard (a list holds it through its current row).
        function focusName() {
            for (let item = focused(); item; item = item.parent)
                if (item.activeFocusOnTab) return item.objectName
            return ""
        }
        // Presses `key` until the focus is on an item named `name` (at most `limit` presses).
        function reach(name, key, limit) {
            for (let i = 0; i < (limit || 30) && focusName() !== name; ++i) keyClick(key || Qt.Key_Tab)
            compare(focusName(), name)
        }
        // The names of the stops of one round of Tab from `first` back to it.
        function round(first) {
            reach(first)
            const stops = [first]
            for (let i = 0; i < 40; ++i) {
                keyClick(Qt.Key_Tab)
                if (focusName() === first) return stops
                stops.push(focusName())
            }
            fail("Tab never came back to " + first + ": " + stops.join(" "))
        }
        function shownRing(item) {
            const ring = findChild(item, "focusRing")
            return ring !== null && ring.visible
        }

        function test_tabGoesRoundTheWindowInOrder_data() {
            return [
                { tag: "three columns", look: "light", tabLayout: false, first: "sidebarList",
                  stops: ["sidebarList", "searchField", "channelList", "secondaryServerButton", "genreButton",
                          "sortButton", "settingsButton", "stopButton"] },
                { tag: "two columns", look: "default", tabLayout: false, first: "topTabBar",
                  stops: ["topTabBar", "searchField", "channelList", "secondaryServerButton", "sortButton",
                          "settingsButton", "stopButton"] },
                { tag: "tabs", look: "dark", tabLayout: true, first: "bottomTabBar",
                  stops: ["bottomTabBar", "searchField", "channelList", "tabSecondaryServerButton",
                          "tabSortButton", "tabSettingsButton", "miniCentre"],
                  // The search field in use hides the tab bar and the mini player: Shift+Tab skips them.
                  back: ["searchField", "tabSettingsButton"] },
            ]
        }
        function test_tabGoesRoundTheWindowInOrder(data) {
            const fixture = make(data.look, { tabLayout: data.tabLayout })
            compare(round(data.first), data.stops)
            // Shift+Tab walks the same stops backwards.
            reach("channelList")
            const at = data.stops.indexOf("channelList")
            const back = data.back || [data.stops[at - 1], data.stops[at - 2]]
            keyClick(Qt.Key_Backtab)
            compare(focusName(), back[0])
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            compare(focusName(), back[1])
        }

        function test_sidebarArrowsChooseTheTab() {
            const fixture = make("light")
            reach("sidebarList")
            const state = fixture.windowState
            verify(shownRing(findChild(fixture, "sidebarTab0")), "the focused sidebar rings its tab")
            keyClick(Qt.Key_Down)
            compare(state.activeTab, 1)
            keyClick(Qt.Key_Down)
            compare(state.activeTab, 4)
            keyClick(Qt.Key_Up)
            compare(state.activeTab, 1)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(state.activeTab, 0, "the first tab stays the first")
            verify(shownRing(findChild(fixture, "sidebarTab0")))
            verify(!shownRing(findChild(fixture, "sidebarTab1")))
        }

        function test_tabBarsArrowsChooseTheTab_data() {
            return [{ tag: "top", look: "paper", tabLayout: false, bar: "topTabBar" },
                    { tag: "bottom", look: "default", tabLayout: true, bar: "bottomTabBar" }]
        }
        function test_tabBarsArrowsChooseTheTab(data) {
            const fixture = make(data.look, { tabLayout: data.tabLayout })
            reach(data.bar)
            keyClick(Qt.Key_Right)
            compare(fixture.windowState.activeTab, 1)
            keyClick(Qt.Key_Right)
            compare(fixture.windowState.activeTab, 4)
            keyClick(Qt.Key_Left)
            compare(fixture.windowState.activeTab, 1)
        }

        // The list marks a current row only once a key moved it; the keys move it and Enter plays it.
        function test_listKeysMoveTheRowAndEnterPlays_data() {
            return [{ tag: "light", look: "light" }, { tag: "paper", look: "paper" },
                    { tag: "classic", look: "default" }, { tag: "dark tabs", look: "dark", tabLayout: true }]
        }
        function test_listKeysMoveTheRowAndEnterPlays(data) {
            const fixture = make(data.look, { tabLayout: data.tabLayout === true })
            const list = findChild(fixture, "satelliteList")
            const view = list.listView
            reach("channelList")
            verify(view.activeFocus)
            verify(shownRing(list), "the list shows it holds the keyboard")
            const marked = () => {
                const rows = []
                for (let i = 0; i < view.count; ++i) {
                    const item = view.itemAtIndex(i)
                    const mark = item ? findChild(item, "keyboardRow") : null
                    if (mark && mark.visible) rows.push(i)
                }
                return rows
            }
            compare(marked(), [], "no row is marked before a key moved it")
            keyClick(Qt.Key_Down)
            compare(marked(), [0], "the first arrow marks the top row")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(view.currentIndex, 2)
            keyClick(Qt.Key_End)
            compare(view.currentIndex, 299)
            tryVerify(() => marked().length === 1 && marked()[0] === 299, 5000, "the last row scrolled into view")
            keyClick(Qt.Key_Home)
            compare(view.currentIndex, 0)
            keyClick(Qt.Key_PageDown)
            const page = Math.floor(view.height / list.rowHeight)
            compare(view.currentIndex, page)
            keyClick(Qt.Key_PageUp)
            compare(view.currentIndex, 0)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            verify(fixture.intents.indexOf("play:ch-1") >= 0, fixture.intents.join(" "))
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Enter)
            verify(fixture.intents.indexOf("play:ch-2") >= 0, fixture.intents.join(" "))
            // Leaving the list hides the mark; coming back shows no stale one.
            keyClick(Qt.Key_Tab)
            compare(marked(), [])
        }

        // From the window to a playing row by keys alone in every look and layout: Ctrl+F (which opens
        // the paper look's closed search bar first), Tab to the list, Down, Return.
        function test_findThenTabPlaysARow_data() {
            const rows = []
            for (const look of ["light", "dark", "paper", "default"])
                for (const tabLayout of [false, true])
                    rows.push({ tag: look + (tabLayout ? " tabs" : ""), look: look, tabLayout: tabLayout })
            return rows
        }
        function test_findThenTabPlaysARow(data) {
            const fixture = make(data.look, { tabLayout: data.tabLayout })
            keyClick(Qt.Key_F, Qt.ControlModifier)
            tryVerify(() => focusName() === "searchField", 5000, "Ctrl+F reaches the search field")
            keyClick(Qt.Key_Tab)
            compare(focusName(), "channelList")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            verify(fixture.intents.indexOf("play:ch-0") >= 0, fixture.intents.join(" "))
        }

        function test_menuKeyOpensTheRowMenu_data() {
            return [{ tag: "Menu", key: Qt.Key_Menu, modifiers: Qt.NoModifier },
                    { tag: "Shift+F10", key: Qt.Key_F10, modifiers: Qt.ShiftModifier }]
        }
        function test_menuKeyOpensTheRowMenu(data) {
            const fixture = make("light")
            const view = findChild(fixture, "satelliteList").listView
            reach("channelList")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(data.key, data.modifiers)
            const menu = findChild(view.itemAtIndex(1), "rowMenu")
            verify(menu)
            tryVerify(() => menu.opened, 5000)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible, 5000, "Escape closes the menu")
        }

        // Space stops what plays unless the control holding the keyboard takes it: a field types it, a
        // button is pressed by it.
        function test_spaceStopsUnlessTheFocusedControlTakesIt() {
            const fixture = make("light")
            reach("channelList")
            keyClick(Qt.Key_Space)
            compare(fixture.intents.filter(i => i === "stop").length, 1)
            reach("searchField")
            keyClick(Qt.Key_Space)
            compare(fixture.windowState.searchText, " ")
            compare(fixture.intents.filter(i => i === "stop").length, 1)
            reach("settingsButton")
            keyClick(Qt.Key_Space)
            verify(fixture.windowState.showSettings)
            compare(fixture.intents.filter(i => i === "stop").length, 1)
        }

        function test_shortcutsOpenTabsAndSettings() {
            const fixture = make("light")
            const state = fixture.windowState
            keyClick(Qt.Key_3, Qt.ControlModifier)
            compare(state.activeTab, 4, "the third visible tab")
            keyClick(Qt.Key_5, Qt.ControlModifier)
            compare(state.activeTab, 2)
            keyClick(Qt.Key_9, Qt.ControlModifier)
            compare(state.activeTab, 2, "no ninth tab: nothing changes")
            keyClick(Qt.Key_1, Qt.ControlModifier)
            compare(state.activeTab, 0)
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            verify(state.showSettings)
        }

        function test_toolbarMenusOpenByKeyboardAndCloseWithEscape() {
            const fixture = make("light")
            reach("genreButton")
            keyClick(Qt.Key_Space)
            const menu = findChild(fixture, "genreMenu")
            tryVerify(() => menu.opened, 5000)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible, 5000)
        }

        // The button's tooltip gives way to the menu the button opens.
        function test_aToolbarTooltipHidesWhileItsMenuIsOpen() {
            const fixture = make("light")
            const button = findChild(fixture, "sortButton")
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => button.showsTip, 10000, "the tooltip shows on hover")
            mouseClick(button)
            const menu = findChild(fixture, "sortMenu")
            tryVerify(() => menu.opened, 5000)
            verify(button.hovered)
            verify(!button.showsTip)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible, 5000)
        }
    }
}
