import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Lists

Item {
    id: window
    width: 400
    height: 600
    Component { id: radioComponent; RadioBrowserView { anchors.fill: parent } }

    TestCase {
        name: "RadioBrowserView"
        when: windowShown

        function test_loadingAndErrorRowsShowOnlyWhileEmpty() {
            const empty = fixtures.channels(0)
            const view = createTemporaryObject(radioComponent, window, { model: empty, isLoading: true })
            const loading = findChild(view, "loadingRow")
            const error = findChild(view, "errorRow")
            verify(loading.visible)
            verify(!error.visible)
            view.isLoading = false
            view.hasError = true
            view.errorText = "timed out"
            verify(!loading.visible)
            verify(error.visible)
            compare(error.text, "Couldn't load stations: timed out")
            // A failed reload with stations on screen keeps them and shows no error line.
            view.model = fixtures.channels(3)
            verify(!error.visible)
            view.isLoading = true
            verify(!loading.visible)
        }
    }
}
