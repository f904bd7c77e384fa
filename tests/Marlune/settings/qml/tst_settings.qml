import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Settings

// The settings window and the setup wizard as a user drives them: tabs, switches, Save and Cancel,
// Escape, the wizard's footer and its step through a skipped backup page.
Item {
    id: root
    width: 620
    height: 760

    Component {
        id: windowComponent
        SettingsWindow { anchors.fill: parent }
    }
    Component {
        id: wizardComponent
        OnboardingView { anchors.fill: parent }
    }

    TestCase {
        name: "SettingsWindow"
        when: windowShown

        function init() { fixtures.reset() }

        function test_tabsSwitchThePage() {
            const vm = fixtures.window()
            const win = createTemporaryObject(windowComponent, root, { settings: vm, layout: fixtures.layout() })
            verify(win)
            const app = findChild(win, "tab_App")
            verify(app)
            tryVerify(() => app.width > 0)
            waitForRendering(win)
            mouseClick(app)
            compare(vm.selectedTab, 3)
            tryVerify(() => findChild(win, "aboutRow") !== null)
            mouseClick(findChild(win, "tab_Sources"))
            compare(vm.selectedTab, 0)
            tryVerify(() => findChild(win, "plexCard") !== null)
        }

        function test_cancelAndEscapeStoreNothingAndSaveStores() {
            const vm = fixtures.window()
            const win = createTemporaryObject(windowComponent, root, { settings: vm, layout: fixtures.layout() })
            const dismissed = createTemporaryObject(signalSpyComponent, root, { target: vm, signalName: "dismissRequested" })
            const saved = createTemporaryObject(signalSpyComponent, root, { target: vm, signalName: "saved" })
            const field = findChild(win, "primaryUrl")
            verify(field)
            mouseClick(field)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_X)
            compare(vm.serverUrl, "http://px")
            keyClick(Qt.Key_Escape)
            compare(dismissed.count, 1)
            compare(fixtures.stored("serverUrl"), "http://p")
            mouseClick(findChild(win, "saveButton"))
            compare(saved.count, 1)
            compare(dismissed.count, 2)
            compare(fixtures.stored("serverUrl"), "http://px")
        }

        function test_aSwitchStoresOnEveryClick() {
            const vm = fixtures.window()
            const win = createTemporaryObject(windowComponent, root, { settings: vm, layout: fixtures.layout() })
            const flick = findChild(win, "pageArea")
            const sw = findChild(win, "stripSwitch")
            verify(sw)
            const inContent = sw.mapToItem(flick.contentItem, 0, 0)
            flick.contentY = Math.max(0, Math.min(inContent.y - 100, flick.contentHeight - flick.height))
            waitForRendering(win)
            compare(sw.isOn, true)
            mouseClick(sw)
            compare(fixtures.stored("strip"), "false")
            compare(sw.isOn, false)
            mouseClick(sw)
            compare(fixtures.stored("strip"), "true")
        }

        function test_aDefaultTabPickAndAHiddenTabAreStored() {
            const layout = fixtures.layout()
            const vm = fixtures.window()
            vm.selectedTab = 1
            const win = createTemporaryObject(windowComponent, root, { settings: vm, layout: layout })
            tryVerify(() => findChild(win, "tabList") !== null)
            layout.setTabHidden(6, true)
            compare(fixtures.defaultsText("hiddenTabs"), "6")
            layout.defaultTab = 2
            tryCompare(findChild(win, "defaultTabValue"), "text", "Favorites")
        }
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }

    TestCase {
        name: "Wizard"
        when: windowShown

        function init() { fixtures.reset() }

        function test_firstRunHasNoCloseAndAReplayHasOne() {
            const first = createTemporaryObject(wizardComponent, root, { wizard: fixtures.wizard(false) })
            verify(!findChild(first, "closeButton").visible)
            verify(!findChild(first, "backButton").visible)
            compare(findChild(first, "primaryButton").text, "Get Started")
            const replay = createTemporaryObject(wizardComponent, root, { wizard: fixtures.wizard(true) })
            verify(findChild(replay, "closeButton").visible)
        }

        function test_theFooterWalksPastASkippedBackup() {
            const model = fixtures.wizard(false)
            const view = createTemporaryObject(wizardComponent, root, { wizard: model })
            const primary = findChild(view, "primaryButton")
            mouseClick(primary)
            mouseClick(findChild(view, "m3uCard"))
            compare(model.primarySourceType, 1)
            mouseClick(primary)
            compare(findChild(view, "stepText").text, "Step 3 of 8")
            verify(!primary.enabled)
            tryVerify(() => findChild(view, "primaryUrl") !== null)
            mouseClick(findChild(view, "primaryUrl"))
            keyClick(Qt.Key_A)
            verify(primary.enabled)
            verify(findChild(view, "primaryUser") === null || !findChild(view, "primaryUser").visible)
            mouseClick(primary)
            compare(findChild(view, "stepText").text, "Step 4 of 8")
            const skip = findChild(view, "skipButton")
            verify(skip.visible)
            waitForRendering(view)
            mouseClick(skip)
            compare(findChild(view, "stepText").text, "Step 6 of 8")
            mouseClick(findChild(view, "backButton"))
            compare(findChild(view, "stepText").text, "Step 4 of 8")
        }
    }
}
