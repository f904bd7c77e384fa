import QtQuick
import QtQuick.Controls
import QtTest
import Marlune.Ui
import Marlune.Nowplaying

Item {
    id: window
    width: 640
    height: 900

    Component {
        id: panelComponent
        NowPlayingDetail { anchors.fill: parent }
    }
    SignalSpy { id: sleepSpy; signalName: "sleepTimerRequested" }
    SignalSpy { id: cancelSpy; signalName: "sleepTimerCancelRequested" }
    SignalSpy { id: stopSpy; signalName: "stopRequested" }
    SignalSpy { id: localStopSpy; signalName: "localStopRequested" }
    // A picker that only reports: the real one lives in the speaker module.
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
        name: "NowPlayingDetail"
        when: windowShown

        function init() { fixtures.reset() }
        function cleanup() { Theme.applyTheme("light") }

        function make(presenter) {
            const panel = createTemporaryObject(panelComponent, window, { presenter: presenter })
            for (const spy of [sleepSpy, cancelSpy, stopSpy, localStopSpy]) { spy.clear(); spy.target = presenter }
            waitForRendering(panel)
            return panel
        }
        function openSleep(panel) {
            mouseClick(findChild(panel, "control-sleep"))
            tryCompare(panel.sleepDialog, "opened", true)
            waitForItemPolished(panel.sleepDialog.contentItem)
        }
        function actionKeys(dialog) {
            const keys = []
            for (const a of dialog.actions) keys.push(a.key)
            return keys
        }

        function test_sleepDialogOffersTurnOffOnlyWhileATimerIsSet() {
            const p = fixtures.detail()
            fixtures.setChannel(p, "7", "Hits One")
            const panel = make(p)
            verify(!findChild(panel, "sleepCountdown").visible)
            openSleep(panel)
            compare(actionKeys(panel.sleepDialog), ["15", "30", "60", "cancel"])
            mouseClick(findChild(panel.sleepDialog.contentItem, "action-15"))
            tryCompare(panel.sleepDialog, "visible", false)
            compare(sleepSpy.count, 1)
            compare(sleepSpy.signalArguments[0][0], 15)

            fixtures.setDetailSleep(p, 900)
            compare(findChild(panel, "sleepCountdown").text, "Sleeping in 15:00")
            compare(findChild(panel, "control-sleep").symbol, "moon.zzz.fill")
            openSleep(panel)
            compare(actionKeys(panel.sleepDialog), ["off", "15", "30", "60", "cancel"])
            mouseClick(findChild(panel.sleepDialog.contentItem, "action-off"))
            compare(cancelSpy.count, 1)
            compare(sleepSpy.count, 1)
        }

        function test_emptyStateInvitesOrOffersTheLastChannel() {
            const p = fixtures.detail()
            const panel = make(p)
            verify(findChild(panel, "emptyState").visible)
            verify(!findChild(panel, "mainContent").visible)
            verify(findChild(panel, "invitation").visible)
            compare(findChild(panel, "invitation").text, "Select a channel to start listening")
        }

        function test_volumeSliderPublishesWhileDraggingAndCommitsOnceOnRelease() {
            const p = fixtures.detail()
            fixtures.setChannel(p, "7", "Hits One")
            fixtures.setDetailSonos(p)
            const panel = make(p)
            verify(!findChild(panel, "sonosVolume").visible)
            fixtures.setSonosDevice("Kitchen")
            verify(findChild(panel, "sonosVolume").visible)
            waitForRendering(panel)
            compare(findChild(panel, "control-sonos").symbol, "hifispeaker.2.fill")
            const slider = findChild(panel, "volumeSlider")
            const xAt = (v) => slider.leftPadding + v / 100 * slider.availableWidth
            const y = slider.height / 2
            mousePress(slider, xAt(30), y)
            for (let v = 35; v <= 70; v += 5) mouseMove(slider, xAt(v), y, -1, Qt.LeftButton)
            verify(Math.abs(fixtures.sonos().volume - 70) < 1.5) // published while dragging
            compare(fixtures.sonosCommits().length, 0) // nothing sent to the speaker yet
            mouseRelease(slider, xAt(70), y)
            compare(fixtures.sonosCommits().length, 1)
            verify(Math.abs(fixtures.sonosCommits()[0] - 70) < 1.5)
        }

        function test_speakerButtonOpensThePickerWithTheActiveChannel() {
            const p = fixtures.detail()
            fixtures.setDetailSonos(p)
            const panel = make(p)
            verify(findChild(panel, "emptyState").visible)
            fixtures.setChannel(p, "7", "Hits One")
            mouseClick(findChild(panel, "control-sonos"))
            tryCompare(panel.sonosPickerHost, "opened", true)
            compare(panel.sonosPickerHost.channel.id, "7")
            panel.sonosPickerHost.close()
            tryCompare(panel.sonosPickerHost, "visible", false)
            mouseClick(findChild(panel, "control-stop"))
            compare(stopSpy.count, 1)
        }

        // The picker silences this computer when a speaker takes over; stopping every output would
        // also stop the speaker it is starting.
        function test_thePickersLocalStopStopsOnlyThisComputer() {
            const p = fixtures.detail()
            fixtures.setDetailSonos(p)
            const panel = make(p)
            panel.sonosPicker = stubPicker
            fixtures.setChannel(p, "7", "Hits One")
            mouseClick(findChild(panel, "control-sonos"))
            tryCompare(panel.sonosPickerHost, "opened", true)
            const picker = panel.sonosPickerHost.contentItem.item
            verify(picker)
            picker.stopLocalPlayback()
            compare(localStopSpy.count, 1)
            compare(stopSpy.count, 0)
        }
    }
}
