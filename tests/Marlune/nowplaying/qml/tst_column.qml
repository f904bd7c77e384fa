import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Nowplaying

Item {
    id: window
    width: 520
    height: 900

    Component {
        id: columnComponent
        NowPlayingColumnView { anchors.fill: parent }
    }

    TestCase {
        name: "NowPlayingColumnView"
        when: windowShown

        function init() { fixtures.reset() }

        function test_thePanelShowsUntilAChannelPlaysThenTheSheet() {
            const column = fixtures.column()
            const view = createTemporaryObject(columnComponent, window, { column: column })
            tryVerify(() => view.view !== null && view.view.presenter === column.detail)
            compare(findChild(view.view, "mainContent").visible, false)

            fixtures.setActive(column, "7", "Hits One")
            tryVerify(() => view.view.presenter === column.sheet)
            compare(column.sheet.displayTitle, "Hits One")

            fixtures.setActive(column, "", "")
            tryVerify(() => view.view.presenter === column.detail)
        }
    }
}
