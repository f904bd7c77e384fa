import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Nowplaying

Item {
    id: window
    width: 400
    height: 300

    Component {
        id: transportComponent
        MrlSongTransport { width: 360; x: 20; y: 20 }
    }

    TestCase {
        name: "MrlSongTransport"
        when: windowShown

        function init() { fixtures.reset() }

        function make() {
            const t = createTemporaryObject(transportComponent, window, { player: fixtures.player() })
            waitForRendering(t)
            return t
        }
        function bar(t) { return findChild(t, "scrubBar") }

        function test_dragsDoNothingWhileTheLengthIsUnknown() {
            fixtures.playSongs(null, 0)
            const t = make()
            compare(t.transport.accessibilityValue, "Loading")
            const b = bar(t)
            mousePress(b, 100, 13)
            mouseMove(b, 200, 13)
            verify(!t.transport.scrubbing)
            mouseRelease(b, 200, 13)
            compare(fixtures.seekCount(), 0)
            compare(findChild(t, "elapsedText").text, "")
        }

        function test_scrubbingShowsTheDragAndSeeksOnlyOnRelease() {
            fixtures.playSongs(null, 200)
            const t = make()
            tryVerify(() => fixtures.player().queueDuration === 200, 10000)
            const b = bar(t)
            mousePress(b, b.width * 0.25, 13)
            verify(t.transport.scrubbing)
            compare(findChild(t, "elapsedText").text, "0:50")
            mouseMove(b, b.width * 0.5, 13)
            compare(findChild(t, "elapsedText").text, "1:40")
            compare(findChild(t, "remainingText").text, "-1:40")
            compare(fixtures.seekCount(), 0) // the song plays on until the release
            mouseRelease(b, b.width * 0.5, 13)
            verify(!t.transport.scrubbing)
            compare(fixtures.seekCount(), 1)
            compare(fixtures.lastSeek(), 100)

            // Past the far right: the player stops half a second before the end.
            mousePress(b, b.width - 1, 13)
            mouseMove(b, b.width + 80, 13)
            mouseRelease(b, b.width + 80, 13)
            compare(fixtures.seekCount(), 2)
            compare(fixtures.lastSeek(), 199.5)
        }

        function test_playPauseAndNextFollowTheQueue() {
            fixtures.playSongs(null, 200)
            const t = make()
            const centre = findChild(t, "playPauseButton")
            compare(centre.Accessible.name, "Pause")
            mouseClick(centre)
            tryCompare(fixtures.player(), "isPlaying", false)
            compare(centre.Accessible.name, "Play")
            const next = findChild(t, "nextButton")
            verify(next.enabled)
            mouseClick(next)
            tryCompare(fixtures.player(), "queueIndex", 1)
            verify(!next.enabled) // the last song
        }
    }
}
