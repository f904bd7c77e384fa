import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Lists

Item {
    id: window
    width: 400
    height: 600

    Component {
        id: listComponent
        ChannelListView { anchors.fill: parent }
    }
    SignalSpy { id: selectSpy; signalName: "select" }
    SignalSpy { id: toggleSpy; signalName: "toggleFavorite" }
    SignalSpy { id: moveSpy; signalName: "move" }

    TestCase {
        name: "ChannelListView"
        when: windowShown

        function make(count, reorderable) {
            const model = fixtures.channels(count, reorderable)
            const list = createTemporaryObject(listComponent, window, { model: model, reorderable: reorderable })
            for (const spy of [selectSpy, toggleSpy, moveSpy]) { spy.clear(); spy.target = list }
            waitForRendering(list)
            return list
        }
        function row(list, index) { return list.listView.itemAtIndex(index) }
        // The first row sits at the top of the list.
        function atTop(list) {
            const first = row(list, 0)
            return first !== null && Math.abs(first.y - list.listView.contentY) <= list.listView.topMargin
        }
        function cleanup() { Theme.applyTheme("light") }

        // Presses row `from` 60 points in, at its middle; answers the point in the list.
        function lift(list, from) {
            const item = row(list, from)
            const at = item.mapToItem(list, 60, item.height / 2)
            mousePress(list, at.x, at.y)
            return at
        }
        // Moves the held mouse from (x, fromY) to (x, toY) in small steps, as a hand does.
        function dragTo(list, x, fromY, toY) {
            const steps = Math.max(1, Math.ceil(Math.abs(toY - fromY) / 8))
            for (let i = 1; i <= steps; ++i)
                mouseMove(list, x, fromY + (toY - fromY) * i / steps, -1, Qt.LeftButton)
        }
        // The rows 0..count-1 in the order they show: each row's index by its drawn place, the lifted
        // row (its item hidden) in its slot.
        function shownOrder(list, count) {
            const content = list.listView.contentItem
            const order = []
            for (let i = 0; i < count; ++i) {
                const item = row(list, i)
                if (!item.visible) { order[list.rowDrag.slot] = i; continue }
                const place = item.mapToItem(content, 0, 0).y / list.rowHeight
                if (Math.abs(place - Math.round(place)) > 0.01) return "row " + i + " is between places"
                order[Math.round(place)] = i
            }
            return order.join(",")
        }
        // Waits for the rows' slide to end; fails with the order shown.
        function expectShown(list, expected) {
            const deadline = Date.now() + 10000
            while (shownOrder(list, 8) !== expected && Date.now() < deadline) wait(20)
            compare(shownOrder(list, 8), expected)
        }
        function movedOrder(count, from, to) {
            const order = []
            for (let i = 0; i < count; ++i) order.push(i)
            order.splice(to, 0, order.splice(from, 1)[0])
            return order.join(",")
        }

        function test_choosingARowSelectsItsChannel_data() {
            return [{ tag: "daylight", look: "light" }, { tag: "paper", look: "paper" }, { tag: "classic", look: "default" }]
        }
        function test_choosingARowSelectsItsChannel(data) {
            Theme.applyTheme(data.look)
            const list = make(20, false)
            const item = row(list, 3)
            verify(item)
            mouseClick(item, 60, item.height / 2)
            compare(selectSpy.count, 1)
            compare(selectSpy.signalArguments[0][0], "3")
        }

        function test_starTogglesItsOwnChannelAfterTheDelayEvenWhenTheRowIsRecycled() {
            Theme.applyTheme("paper")
            const list = make(500, false)
            const first = row(list, 0)
            const star = findChild(first, "starArea")
            verify(star)
            mouseClick(star)
            compare(toggleSpy.count, 0) // the toggle comes a moment after the tap
            list.listView.positionViewAtEnd() // the tapped row item is reused for another channel
            wait(0)
            tryCompare(toggleSpy, "count", 1, 3000)
            compare(toggleSpy.signalArguments[0][0], "0")
        }

        function test_moveActionsReportTheirIndexes() {
            Theme.applyTheme("default")
            const list = make(5, true)
            const item = row(list, 2)
            item.moveDown()
            item.moveUp()
            compare(moveSpy.count, 2)
            compare(moveSpy.signalArguments[0][0], [2])
            compare(moveSpy.signalArguments[0][1], 4)
            compare(moveSpy.signalArguments[1][0], [2])
            compare(moveSpy.signalArguments[1][1], 1)
            row(list, 0).moveUp() // the first row has no Move Up
            row(list, 4).moveDown() // the last row has no Move Down
            compare(moveSpy.count, 2)
            verify(!row(list, 0).canMoveUp)
            verify(row(list, 0).canMoveDown)
        }

        function test_draggingARowReportsOneMove_data() {
            return [
                { tag: "daylight, three places down", look: "light", from: 1, to: 4, destination: 5, playing: 2 },
                { tag: "paper, three places up", look: "paper", from: 5, to: 2, destination: 2, playing: 3 },
                { tag: "classic, one place down", look: "default", from: 0, to: 1, destination: 2, playing: 1 },
                { tag: "classic, the playing row dropped where it started", look: "default", from: 3, to: 3,
                  destination: -1, playing: 3 },
            ]
        }
        function test_draggingARowReportsOneMove(data) {
            Theme.applyTheme(data.look)
            const list = make(20, true)
            const view = list.listView
            const h = list.rowHeight
            const contentY = view.contentY
            fixtures.setPlaying(list.model, String(data.playing))
            const highlight = findChild(list, "playingHighlight")
            // The highlight sits on the playing row's item wherever that row is drawn.
            const onPlayingRow = (index) => Math.abs(highlight.mapToItem(view.contentItem, 0, 0).y
                                                     - row(list, index).mapToItem(view.contentItem, 0, 0).y) < 0.5
            tryVerify(() => onPlayingRow(data.playing), 10000)
            const at = lift(list, data.from)
            let y = at.y
            if (data.to === data.from) { dragTo(list, at.x, y, y + 1.4 * h); y += 1.4 * h }
            dragTo(list, at.x, y, at.y + (data.to - data.from) * h)

            verify(list.rowDrag.dragging)
            const lifted = findChild(list, "liftedRow")
            verify(lifted)
            compare(lifted.channelId, String(data.from))
            // The other rows make room: the list shows the order the drop will make.
            expectShown(list, movedOrder(8, data.from, data.to))
            if (data.playing === data.from) {
                // The lifted playing row carries its own highlight; the list's one waits hidden.
                verify(highlight.lifted && !highlight.visible)
                verify(lifted.isPlaying)
            } else {
                tryVerify(() => onPlayingRow(data.playing), 10000, "the highlight makes room with its row")
            }

            mouseRelease(list, at.x, at.y + (data.to - data.from) * h, Qt.LeftButton)
            if (data.destination < 0) {
                compare(moveSpy.count, 0)
            } else {
                compare(moveSpy.count, 1)
                compare(moveSpy.signalArguments[0][0], [data.from])
                compare(moveSpy.signalArguments[0][1], data.destination)
                // The caller reorders its list: the highlight stays on its row at the row's new place.
                fixtures.applyMove(list.model, data.from, data.destination)
                const playingRow = movedOrder(20, data.from, data.to).split(",").indexOf(String(data.playing))
                compare(highlight.row, playingRow)
                tryVerify(() => row(list, playingRow).channelId === String(data.playing), 10000)
                tryVerify(() => onPlayingRow(playingRow), 10000, "the highlight ends on its row")
            }
            verify(highlight.visible === (data.look !== "light"))
            compare(selectSpy.count, 0) // the press was no click
            verify(!list.rowDrag.dragging)
            tryVerify(() => findChild(list, "liftedRow") === null, 10000)
            compare(view.contentY, contentY) // and the drag was no flick
            verify(view.interactive)
        }

        function test_escapeADropOutsideOrNewChannelsCancelTheDrag_data() {
            return [{ tag: "escape" }, { tag: "dropped outside the list" }, { tag: "channels replaced" }]
        }
        function test_escapeADropOutsideOrNewChannelsCancelTheDrag(data) {
            Theme.applyTheme("default")
            const list = make(20, true)
            const h = list.rowHeight
            const at = lift(list, 1)
            dragTo(list, at.x, at.y, at.y + 2 * h)
            verify(list.rowDrag.dragging)
            if (data.tag === "escape") {
                keyClick(Qt.Key_Escape)
            } else if (data.tag === "dropped outside the list") {
                // Leaving the list is no drop: the row stays lifted at the nearest end until let go.
                dragTo(list, at.x, at.y + 2 * h, -20)
                verify(list.rowDrag.dragging)
                compare(list.rowDrag.slot, 0)
                mouseRelease(list, at.x, -20, Qt.LeftButton)
            } else {
                fixtures.setChannels(list.model, 20)
            }
            verify(!list.rowDrag.dragging)
            expectShown(list, movedOrder(8, 1, 1)) // the rows go back
            compare(moveSpy.count, 0)
            verify(list.listView.interactive)
            compare(selectSpy.count, 0)
            if (data.tag === "dropped outside the list") return
            // Moving on and letting go afterwards neither lifts the row again nor moves it.
            dragTo(list, at.x, at.y + 2 * h, at.y + 3 * h)
            mouseRelease(list, at.x, at.y + 3 * h, Qt.LeftButton)
            compare(moveSpy.count, 0)
            compare(selectSpy.count, 0)
            verify(list.listView.interactive)
        }

        function test_nearTheBottomEdgeTheListScrollsAndTheLiftedRowStaysItself() {
            Theme.applyTheme("paper")
            const list = make(80, true)
            const view = list.listView
            const h = list.rowHeight
            const sourceItem = row(list, 1)
            const at = lift(list, 1)
            dragTo(list, at.x, at.y, list.height - 8)
            // The list scrolls on until the dragged row's own item has left and serves another row.
            tryVerify(() => view.contentY > 15 * h && sourceItem.index !== 1, 20000, "the list scrolls")
            dragTo(list, at.x, list.height - 8, list.height / 2) // out of the band: the scrolling stops
            const slot = list.rowDrag.slot
            verify(slot > 15, "slot " + slot)
            const lifted = findChild(list, "liftedRow")
            compare(lifted.channelId, "1")
            verify(sourceItem.visible, "the recycled item shows its new row")
            fixtures.setPlaying(list.model, "1") // the lifted copy keeps up with its row
            verify(lifted.isPlaying)
            // The lifted row is drawn where row `slot` sits.
            verify(Math.abs(lifted.mapToItem(view.contentItem, 0, 0).y - row(list, slot).y) <= h / 2)
            mouseRelease(list, at.x, list.height / 2, Qt.LeftButton)
            compare(moveSpy.count, 1)
            compare(moveSpy.signalArguments[0][0], [1])
            compare(moveSpy.signalArguments[0][1], slot + 1)
            // The caller reorders its list: the list stays where it is, the row where it was dropped.
            const contentY = view.contentY
            fixtures.applyMove(list.model, 1, slot + 1)
            waitForRendering(list)
            fuzzyCompare(view.contentY, contentY, 1)
            compare(row(list, slot).channelId, "1")
            verify(row(list, slot).visible)
            compare(findChild(list, "playingHighlight").row, slot)
        }

        function test_aReorderableRowStillTakesClicksAndSwipes() {
            Theme.applyTheme("default")
            const list = make(20, true)
            const item = row(list, 2)
            mouseClick(item, 60, item.height / 2)
            compare(selectSpy.count, 1)
            compare(selectSpy.signalArguments[0][0], "2")
            verify(list.listView.interactive)
            // A sideways drag opens the swipe action and lifts nothing.
            mousePress(item, 60, item.height / 2)
            for (let x = 68; x <= 180; x += 8)
                mouseMove(item, x, item.height / 2 + 2, -1, Qt.LeftButton)
            verify(!list.rowDrag.dragging)
            mouseRelease(item, 180, item.height / 2 + 2, Qt.LeftButton)
            tryVerify(() => findChild(item, "swipeAction").visible, 10000)
            compare(moveSpy.count, 0)
            compare(selectSpy.count, 1)
        }

        function test_theScrollingFormStillScrollsUnderAMouseDrag() {
            const list = make(100, false)
            const at = lift(list, 5)
            dragTo(list, at.x, at.y, at.y - 300)
            verify(!list.rowDrag.dragging)
            mouseRelease(list, at.x, at.y - 300, Qt.LeftButton)
            verify(list.listView.contentY > 100, "contentY " + list.listView.contentY)
            compare(moveSpy.count, 0)
        }

        function test_aSearchQueryScrollsToTheTop() {
            const list = make(300, false)
            list.listView.positionViewAtIndex(200, ListView.Beginning)
            verify(list.listView.contentY > 1000)
            list.searchQuery = "chan"
            verify(atTop(list))
            list.listView.positionViewAtIndex(200, ListView.Beginning)
            list.searchQuery = "" // a cleared query does not move the list
            verify(list.listView.contentY > 1000)
        }

        function test_scrollToIdCentresTheRow() {
            const list = make(300, false)
            list.scrollToId = "150"
            tryVerify(() => {
                const item = row(list, 150)
                if (!item) return false
                const centre = item.y + item.height / 2 - list.listView.contentY
                return Math.abs(centre - list.listView.height / 2) < 2
            }, 5000)
        }

        function test_scrollToTopTickPutsTheFirstRowAtTheTop() {
            const list = make(300, false)
            list.listView.positionViewAtIndex(200, ListView.Beginning)
            list.scrollToTopTick = 1
            tryVerify(() => atTop(list), 3000)
        }
    }
}
