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
