import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Sonos

// The speaker picker and the rooms volume views as a user drives them with the mouse.
Item {
    id: top
    width: 460
    height: 560

    Component {
        id: pickerComponent
        SonosPickerSheet { width: 420; height: 520 }
    }
    Component {
        id: buttonComponent
        SonosRoomsVolumeButton { x: 10; y: 10 }
    }
    SignalSpy { id: doneSpy; signalName: "done" }
    SignalSpy { id: localStopSpy; signalName: "stopLocalPlayback" }

    TestCase {
        name: "SonosPicker"
        when: windowShown

        function init() {
            doneSpy.clear()
            localStopSpy.clear()
        }

        function openPicker(rig) {
            const picker = createTemporaryObject(pickerComponent, top,
                                                 { sonosManager: rig.managerObject(), channel: rig.channelItem() })
            doneSpy.target = picker
            localStopSpy.target = picker
            rig.setRooms([])
            waitForItemPolished(picker)
            waitForRendering(picker)
            return picker
        }

        function test_tickingRoomsAndPlayingFromIdle() {
            const rig = fixtures.rig()
            const picker = openPicker(rig)
            const den = findChild(picker, "room-RINCON_D")
            const kitchen = findChild(picker, "room-RINCON_K")
            verify(den && kitchen)
            const play = findChild(picker, "playButton")
            compare(findChild(picker, "playTitle").text, "Tick one or more rooms")
            verify(!play.enabled)

            mouseClick(den)
            mouseClick(kitchen)
            compare(findChild(picker, "playTitle").text, "Play on 2 rooms")
            mouseClick(den)
            tryCompare(den, "ticked", false)
            compare(findChild(picker, "playTitle").text, "Play on Kitchen")

            mouseClick(play)
            compare(localStopSpy.count, 1)
            compare(findChild(picker, "playTitle").text, "Starting…")
            verify(!kitchen.enabled, "rows wait while the request runs")
            rig.answerAll()
            compare(doneSpy.count, 1)
            verify(rig.count("Play") > 0)
        }

        function test_stopClosesAndRefreshWaitsForTheSearch() {
            const rig = fixtures.rig()
            rig.setRooms([])
            rig.playOn(["Kitchen", "Bath"])
            const picker = createTemporaryObject(pickerComponent, top,
                                                 { sonosManager: rig.managerObject(), channel: rig.channelItem() })
            doneSpy.target = picker
            const refresh = findChild(picker, "leadingButton")
            verify(!refresh.enabled)
            verify(findChild(picker, "searching").visible)
            rig.advance(5000)
            tryCompare(refresh, "enabled", true)
            rig.setRooms([])
            waitForRendering(picker)
            verify(findChild(picker, "nowPlaying").visible)
            tryCompare(findChild(picker, "room-RINCON_B"), "ticked", true)

            rig.clearActions()
            mouseClick(findChild(picker, "stopButton"))
            compare(doneSpy.count, 1)
            rig.answerAll()
            verify(rig.count("Stop") > 0)
        }
    }

    TestCase {
        name: "SonosRoomsVolume"
        when: windowShown

        function test_theButtonAppearsForAGroupAndTheSheetClosesWhenItShrinks() {
            const rig = fixtures.rig()
            rig.setRooms([])
            rig.playOn(["Kitchen"])
            const button = createTemporaryObject(buttonComponent, top, { sonosManager: rig.managerObject() })
            verify(!button.visible)
            compare(button.implicitWidth, 0)
            rig.playOn(["Kitchen", "Bath"])
            tryCompare(button, "visible", true)
            compare(button.Accessible.name, "Each room's volume")

            mouseClick(button)
            tryCompare(button.sheet, "opened", true)
            rig.playOn(["Kitchen"])
            tryCompare(button.sheet, "visible", false)
            verify(!button.visible)
        }

        function test_draggingTheAllRoomsSliderSendsOneCommandWhenReleased() {
            const rig = fixtures.rig()
            rig.setRooms([])
            rig.playOn(["Kitchen", "Bath"])
            const button = createTemporaryObject(buttonComponent, top, { sonosManager: rig.managerObject() })
            fixtures.useRigClock(button.presenter)
            mouseClick(button)
            tryCompare(button.sheet, "opened", true)
            rig.answerAll()
            rig.clearActions()

            const all = findChild(button.sheet.contentItem, "allRooms")
            const slider = findChild(all, "slider")
            const number = findChild(all, "number")
            const y = slider.height / 2
            mousePress(slider, 2, y)
            compare(number.text, "0")
            mouseMove(slider, slider.width / 2, y)
            compare(number.text, "50")
            verify(button.presenter.editing)
            // A refresh interval passes during the drag: nothing is read or sent.
            rig.advance(4000)
            rig.answerAll()
            compare(rig.count("GetVolume") + rig.count("GetGroupVolume") + rig.count("SetGroupVolume"), 0)
            compare(number.text, "50")
            mouseRelease(slider, slider.width / 2, y)
            rig.answerAll()
            compare(rig.count("SetGroupVolume"), 1)
            verify(!button.presenter.editing)
            button.sheet.close()
        }
    }
}
