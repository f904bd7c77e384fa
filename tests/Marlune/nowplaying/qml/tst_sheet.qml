import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Nowplaying

Item {
    id: window
    width: 480
    height: 900

    Component {
        id: sheetComponent
        NowPlayingSheet { anchors.fill: parent }
    }
    SignalSpy { id: favoriteSpy; signalName: "toggleFavoriteRequested" }
    SignalSpy { id: dismissSpy; signalName: "dismissRequested" }
    SignalSpy { id: stopSpy; signalName: "stopRequested" }
    SignalSpy { id: sleepSpy; signalName: "sleepTimerRequested" }
    SignalSpy { id: localStopSpy; signalName: "localStopRequested" }
    Component {
        id: stubPicker
        Item {
            property var sonosManager
            property var channel
            signal stopLocalPlayback()
            signal done()
        }
    }

    TestCase {
        name: "NowPlayingSheet"
        when: windowShown

        function init() { fixtures.reset() }
        function cleanup() { Theme.applyTheme("light") }

        function make(presenter, look) {
            Theme.applyTheme(look)
            const sheet = createTemporaryObject(sheetComponent, window, { presenter: presenter })
            for (const spy of [favoriteSpy, dismissSpy, stopSpy, sleepSpy, localStopSpy]) {
                spy.clear()
                spy.target = presenter
            }
            waitForRendering(sheet)
            return sheet
        }

        function test_theStarInTheDaylightCard() {
            const p = fixtures.sheet()
            const sheet = make(p, "light")
            const star = findChild(sheet, "favoriteStar")
            verify(star)
            verify(!star.visible) // no favourite state given
            fixtures.setFavorite(p, false)
            verify(star.visible)
            waitForRendering(sheet)
            compare(star.Accessible.name, "Add Hits One to Favorites")
            compare(findChild(star, "starGlyph").symbol, "star")
            mouseClick(star)
            compare(favoriteSpy.count, 1)
            fixtures.setFavorite(p, true)
            compare(star.Accessible.name, "Remove Hits One from Favorites")
            compare(findChild(star, "starGlyph").symbol, "star.fill")
        }

        function test_closeIsInvisibleAndInertInThePane_data() {
            return [{ tag: "daylight", look: "light" }, { tag: "paper", look: "paper" }]
        }
        function test_closeIsInvisibleAndInertInThePane(data) {
            const p = fixtures.sheet()
            const sheet = make(p, data.look)
            const close = findChild(sheet, "closeButton")
            verify(close)
            if (data.look === "paper") {
                compare(close.opacity, 0) // keeps its place, so the title stays centred
                verify(!close.enabled)
                verify(close.Accessible.ignored)
            } else {
                verify(!close.visible)
            }
            mouseClick(close)
            compare(dismissSpy.count, 0)

            p.inPane = false
            tryCompare(close, "opacity", 1)
            verify(close.visible)
            mouseClick(close)
            compare(dismissSpy.count, 1)
        }

        function test_stopInThePaneOnlyStops_data() {
            return [{ tag: "daylight", look: "light" }, { tag: "paper", look: "paper" }, { tag: "classic", look: "default" }]
        }
        function test_stopInThePaneOnlyStops(data) {
            const p = fixtures.sheet()
            const sheet = make(p, data.look)
            const stop = findChild(sheet, "stopButton")
            verify(stop)
            mouseClick(stop)
            compare(stopSpy.count, 1)
            compare(dismissSpy.count, 0)
        }

        function test_sleepItemOfTheMoreMenuOpensTheDialogWithItsMessage() {
            const p = fixtures.sheet()
            const sheet = make(p, "paper")
            fixtures.setSheetSleep(p, 90)
            p.triggerMenu("sleep")
            tryCompare(sheet.sleepDialog, "opened", true)
            waitForItemPolished(sheet.sleepDialog.contentItem)
            compare(findChild(sheet.sleepDialog.contentItem, "dialogMessage").text, "Playback stops in 2 min.")
            verify(findChild(sheet.sleepDialog.contentItem, "action-off"))
            mouseClick(findChild(sheet.sleepDialog.contentItem, "action-30"))
            compare(sleepSpy.count, 1)
            compare(sleepSpy.signalArguments[0][0], 30)
        }

        // The More menu is as wide as its longest item: "Sleep timer · 15 min left" shows whole.
        function test_theMoreMenuIsAsWideAsItsLongestItem_data() {
            return [{ tag: "daylight", look: "light" }, { tag: "paper", look: "paper" }, { tag: "classic", look: "default" }]
        }
        function test_theMoreMenuIsAsWideAsItsLongestItem(data) {
            const p = fixtures.sheet()
            fixtures.setSheetSleep(p, 900)
            const sheet = make(p, data.look)
            mouseClick(findChild(sheet, "moreButton"))
            const menu = findChild(sheet, "moreMenu")
            verify(menu)
            tryVerify(() => menu.opened, 5000)
            let label = null
            for (let i = 0; i < menu.count; ++i)
                if (menu.itemAt(i).objectName === "menu-sleep") label = findChild(menu.itemAt(i), "menuLabel")
            verify(label)
            verify(label.text.indexOf("min") > 0, label.text)
            waitForItemPolished(menu.contentItem)
            verify(!label.truncated, label.text + " is cut at " + label.width)
            verify(menu.width <= window.width - 24 + 0.5)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible, 5000)
        }

        function test_speakerVolumeIsWrittenOnceWhenTheDragEnds() {
            const p = fixtures.sheet()
            fixtures.setSheetSonos(p)
            fixtures.setSonosDevice("Den")
            const sheet = make(p, "default")
            const slider = findChild(sheet, "volumeSlider")
            verify(slider && slider.visible)
            const xAt = (v) => 8 + v / 100 * (slider.width - 16)
            mousePress(slider, xAt(30), 8)
            for (let v = 35; v <= 70; v += 5) mouseMove(slider, xAt(v), 8, -1, Qt.LeftButton)
            compare(fixtures.sonos().volume, 30) // the speakers' value stays until the release
            compare(fixtures.sonosVolumeWrites(), 0)
            mouseRelease(slider, xAt(70), 8)
            compare(fixtures.sonosVolumeWrites(), 1)
            fuzzyCompare(fixtures.sonos().volume, 70, 0.5)
            compare(fixtures.sonosCommits().length, 1)
            fuzzyCompare(fixtures.sonosCommits()[0], 70, 0.5)
        }

        function test_thePickersLocalStopStopsOnlyThisComputer() {
            const p = fixtures.sheet()
            fixtures.setSheetSonos(p)
            const sheet = make(p, "default")
            sheet.sonosPicker = stubPicker
            p.output()
            tryCompare(sheet.sonosPickerHost, "opened", true)
            const picker = sheet.sonosPickerHost.contentItem.item
            verify(picker)
            picker.stopLocalPlayback()
            compare(localStopSpy.count, 1)
            compare(stopSpy.count, 0)
            compare(dismissSpy.count, 0)
        }

        function test_songTransportReplacesTheLiveTransportForAQueuedLibrarySong() {
            const p = fixtures.sheet()
            const sheet = make(p, "default")
            verify(findChild(sheet, "classicTransport").visible)
            fixtures.playSongs(p, 200)
            tryVerify(() => !findChild(sheet, "classicTransport").visible)
            verify(!findChild(sheet, "liveLine").visible)
        }
    }
}
