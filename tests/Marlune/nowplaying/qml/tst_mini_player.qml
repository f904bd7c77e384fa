import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Nowplaying

Item {
    id: window
    width: 400
    height: 200

    Component {
        id: miniComponent
        MiniPlayer { width: 400; height: 60 }
    }
    SignalSpy { id: stopSpy; signalName: "stop" }
    SignalSpy { id: playPauseSpy; signalName: "playPause" }
    SignalSpy { id: tapSpy; signalName: "tapped" }

    TestCase {
        name: "MiniPlayer"
        when: windowShown

        function cleanup() { Theme.applyTheme("light") }
        function make(props) {
            const mini = createTemporaryObject(miniComponent, window, props)
            for (const spy of [stopSpy, playPauseSpy, tapSpy]) { spy.clear(); spy.target = mini }
            waitForRendering(mini)
            return mini
        }

        function test_centreButton_data() {
            return [
                { tag: "live channel", props: { title: "Hits" }, label: "Stop", stops: 1, toggles: 0 },
                { tag: "song playing", props: { title: "S", hasPlayPause: true, songIsPlaying: true }, label: "Pause", stops: 0, toggles: 1 },
                { tag: "song paused", props: { title: "S", hasPlayPause: true, songIsPlaying: false }, label: "Play", stops: 0, toggles: 1 },
                { tag: "reconnecting song", props: { title: "S", hasPlayPause: true, songIsPlaying: true, isReconnecting: true }, label: "Pause", stops: 0, toggles: 1 },
            ]
        }
        function test_centreButton(data) {
            const mini = make(data.props)
            const centre = findChild(mini, "miniCentre")
            compare(centre.Accessible.name, data.label)
            mouseClick(centre)
            compare(stopSpy.count, data.stops)
            compare(playPauseSpy.count, data.toggles)
            compare(tapSpy.count, 0) // the button's click does not open the sheet
            verify(!findChild(mini, "miniPrevious").visible)
            verify(!findChild(mini, "miniNext").visible)
        }

        function test_progressLineAndSubtitle() {
            const mini = make({ title: "Hits", subtitle: "", progress: (d) => 0.5 })
            verify(!findChild(mini, "miniSubtitle").parent.visible) // an empty subtitle is none
            tryCompare(findChild(mini, "progressBar"), "width", 200)
            mini.progress = (d) => -0.2
            tryCompare(findChild(mini, "progressBar"), "width", 0)
            mini.progress = undefined
            verify(!findChild(mini, "progressBar").visible)
            verify(findChild(mini, "hairline").visible)
            mouseClick(mini, 150, 30)
            compare(tapSpy.count, 1)
        }

        function test_paperLookHandsOverToThePaperMiniPlayer() {
            Theme.applyTheme("paper")
            const mini = make({ title: "Hits" })
            verify(!findChild(mini, "miniTitle").visible)
            verify(findChild(mini, "middleButton"))
        }
    }
}
