import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Settings

// The settings window and the setup wizard as a user drives them: tabs, switches, Save and Cancel,
// Escape, the sheets (a click lands once; Escape, a click outside and Cancel close them), a failed
// test's fix, the server button after its check, the wizard's footer, its step through a skipped
// backup page and its honest last page.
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
    Component {
        id: speakersComponent
        QtObject { property bool enabled: true }
    }

    TestCase {
        name: "SettingsSheets"
        when: windowShown

        function init() { fixtures.reset() }

        function openWindow(tab) {
            const vm = fixtures.window()
            vm.selectedTab = tab
            const layout = fixtures.layout()
            const win = createTemporaryObject(windowComponent, root, {
                settings: vm, layout: layout, sonosManager: createTemporaryObject(speakersComponent, root)
            })
            waitForRendering(win)
            return { vm: vm, layout: layout, win: win, sheet: findChild(win, "sheet") }
        }
        function contains(item, point) {
            const p = item.mapFromItem(null, point.x, point.y)
            return item.visible && p.x >= 0 && p.y >= 0 && p.x < item.width && p.y < item.height
        }

        // Each buffer choice sits over a tappable row of the Playback page (the auto-play row, the
        // Sonos buffer row): the click stores the choice, closes the sheet and opens nothing under it.
        function test_aPickInABufferSheetLandsOnce() {
            const t = openWindow(2)
            const rows = ["sonosBufferRow", "autoPlayRow", "bufferRow"].map(n => findChild(t.win, n))
            rows.forEach(r => verify(r))
            const picks = [["bufferRow", "high", "High"], ["bufferRow", "normal", "Normal"],
                           ["sonosBufferRow", "max", "Max"], ["sonosBufferRow", "normal", "Normal"]]
            let overARow = 0
            for (const [rowName, id, label] of picks) {
                mouseClick(findChild(t.win, rowName))
                tryVerify(() => t.sheet.opened)
                const option = findChild(t.sheet.contentItem, "option_" + id)
                verify(option, id)
                waitForRendering(t.win)
                const centre = option.mapToItem(null, option.width / 2, option.height / 2)
                if (rows.some(r => contains(r, centre))) ++overARow
                mouseClick(option)
                tryVerify(() => !t.sheet.visible)
                compare(rowName === "bufferRow" ? t.layout.bufferProfileLabel : t.layout.sonosBufferLabel, label)
                compare(t.win.stack.depth, 1, "nothing opened under the sheet")
                verify(!t.sheet.visible, "the row under the sheet did not open it again")
            }
            verify(overARow > 0, "the options lie over the page's rows")
        }

        // The Sources page scrolled to its "Add Station" button.
        function addStationButton(t) {
            t.vm.showCustomStations = true
            const add = findChild(t.win, "addStationButton")
            verify(add)
            const flick = findChild(t.win, "pageArea")
            const at = add.mapToItem(flick.contentItem, 0, 0)
            flick.contentY = Math.max(0, Math.min(at.y - 100, flick.contentHeight - flick.height))
            waitForRendering(t.win)
            return add
        }

        function test_sheetsCloseOnEscapeOutsideAndCancelWithoutStoring() {
            const t = openWindow(0)
            const add = addStationButton(t)

            // Escape at once, before any field was clicked.
            mouseClick(add)
            tryVerify(() => t.sheet.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !t.sheet.visible)
            compare(t.win.stack.depth, 1)

            // A click outside, after typing: nothing is added.
            mouseClick(add)
            tryVerify(() => t.sheet.opened)
            t.vm.newStationName = "Local FM"
            t.vm.newStationUrl = "http://radio.test/stream"
            mouseClick(t.win, 4, 4)
            tryVerify(() => !t.sheet.visible)
            compare(t.vm.customStations.count, 0)
            compare(fixtures.customStationCount(), 0)

            // The buffer sheet's Cancel keeps the stored choice.
            t.vm.selectedTab = 2
            waitForRendering(t.win)
            mouseClick(findChild(t.win, "bufferRow"))
            tryVerify(() => t.sheet.opened)
            const cancel = findChild(t.sheet.contentItem, "cancelButton")
            verify(cancel)
            mouseClick(cancel)
            tryVerify(() => !t.sheet.visible)
            compare(t.layout.bufferProfileLabel, "Normal")
            compare(fixtures.defaultsText("buffer_profile"), "")
        }

        function test_anInvalidStationAddressIsRefusedInTheSheet() {
            const t = openWindow(0)
            mouseClick(addStationButton(t))
            tryVerify(() => t.sheet.opened)
            const problem = findChild(t.sheet.contentItem, "urlProblem")
            const addButton = findChild(t.sheet.contentItem, "addButton")
            t.vm.newStationName = "Local FM"
            t.vm.newStationUrl = "radio.test/stream"
            verify(problem.visible)
            compare(problem.text, "Begin the address with http://, https:// or file://.")
            verify(!addButton.enabled)
            t.vm.newStationUrl = "http://radio.test/stream"
            verify(!problem.visible)
            verify(addButton.enabled)
        }

        // A failed test offers its fix; the click mends the form.
        function test_aFailedTestsFixIsOneClick() {
            const t = openWindow(0)
            t.vm.primarySourceType = 1
            t.vm.serverUrl = "127.0.0.1:9/list.m3u"
            t.vm.startTest(false)
            tryCompare(t.vm, "testState", "fail")
            const fix = findChild(t.win, "fixButton")
            verify(fix)
            tryVerify(() => fix.visible)
            compare(fix.text, "Add http://")
            mouseClick(fix)
            compare(t.vm.serverUrl, "http://127.0.0.1:9/list.m3u")
            compare(t.vm.testState, "idle")
        }

        // Save Server is offered again when its check ends, without touching the form.
        function test_theServerButtonComesBackAfterItsCheck() {
            const t = openWindow(0)
            t.vm.marluneUrl = "http://lib.test"
            const button = findChild(t.win, "saveServer")
            verify(button)
            verify(button.enabled)
            t.vm.saveMarluneServer()
            verify(!button.enabled)
            compare(fixtures.pendingRequests(), 1)
            fixtures.respond(200, '{"subsonic-response":{"status":"failed","error":{"code":40,"message":"Wrong username or password."}}}')
            tryVerify(() => button.enabled)
            compare(button.title, "Save Server")
        }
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
            model.primaryUrl = "" // the wizard starts from the stored provider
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

        // Without a passing test the last page says so, keeps a way back, and asks before finishing.
        function test_theLastPageOfAnUntestedSetupAsksOnce() {
            const model = fixtures.wizard(false)
            const view = createTemporaryObject(wizardComponent, root, { wizard: model })
            const done = createTemporaryObject(signalSpyComponent, root, { target: model, signalName: "done" })
            model.advance()
            model.advance()
            model.primaryUrl = "http://p"
            model.primaryUser = "u"
            model.primaryPass = "p"
            while (model.step !== 7) model.advance()
            tryVerify(() => findChild(view, "doneTitle") !== null)
            compare(findChild(view, "doneTitle").text, "Your provider hasn't been tested")
            const back = findChild(view, "backButton")
            verify(back.visible)
            compare(back.text, "Edit Details")
            const confirm = findChild(view, "confirmFinish")
            verify(!confirm.visible)
            waitForRendering(view)
            mouseClick(findChild(view, "primaryButton"))
            verify(confirm.visible)
            mouseClick(findChild(view, "cancelFinish"))
            verify(!confirm.visible)
            compare(done.count, 0)
            mouseClick(findChild(view, "primaryButton"))
            verify(confirm.visible)
            mouseClick(findChild(view, "startAnyway"))
            compare(done.count, 1)
        }
    }
}
