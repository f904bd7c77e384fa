import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Lists

Item {
    id: window
    width: 400
    height: 100
    Component { id: barComponent; FloatingSearchBar { width: 360 } }
    SignalSpy { id: focusSpy; signalName: "focusChange" }
    SignalSpy { id: closeSpy; signalName: "close" }

    TestCase {
        name: "FloatingSearchBar"
        when: windowShown

        function make(props) {
            const bar = createTemporaryObject(barComponent, window, props)
            focusSpy.clear(); focusSpy.target = bar
            closeSpy.clear(); closeSpy.target = bar
            return bar
        }

        function test_clearButtonAppearsWithTextOrFocusOrAClose() {
            const bar = make({})
            const clear = findChild(bar, "clearButton")
            verify(!clear.visible)
            bar.text = "a"
            verify(clear.visible)
            const closing = make({ hasClose: true })
            verify(findChild(closing, "clearButton").visible)
        }

        function test_clearEmptiesUnfocusesAndCloses() {
            const bar = make({ hasClose: true, text: "jazz" })
            const field = findChild(bar, "searchField")
            field.forceActiveFocus()
            verify(bar.focused)
            mouseClick(findChild(bar, "clearButton"))
            compare(bar.text, "")
            verify(!bar.focused)
            compare(closeSpy.count, 1)
            compare(focusSpy.signalArguments[focusSpy.count - 1][0], false)
        }

        function test_autoFocusTakesFocusShortlyAfterAppearing() {
            const bar = make({ autoFocus: true })
            tryCompare(bar, "focused", true, 30000)
            compare(focusSpy.signalArguments[0][0], true)
            // A bar without it stays unfocused.
            const quiet = make({ autoFocus: false })
            waitOutAutoFocus()
            compare(focusSpy.count, 0)
        }

        // Waits until two bars made now took the focus by themselves: any bar's wait that began earlier
        // is over by then.
        function waitOutAutoFocus() {
            for (let i = 0; i < 2; ++i) {
                const later = createTemporaryObject(barComponent, window, { autoFocus: true })
                tryCompare(later, "focused", true, 30000)
            }
        }

        // The keyboard stays where the user put it: a hidden bar does not take it until it is shown,
        // and a bar whose field already had it does not take it back once the user moved on.
        function test_autoFocusWaitsForTheBarToShowAndTakesNothingBack() {
            const hidden = make({ autoFocus: true, visible: false })
            waitOutAutoFocus()
            compare(focusSpy.count, 0)
            hidden.visible = true
            tryCompare(hidden, "focused", true, 30000)

            const asked = make({ autoFocus: true, visible: false })
            const other = createTemporaryObject(barComponent, window, {})
            asked.visible = true
            asked.focusField()
            findChild(other, "searchField").forceActiveFocus()
            verify(!asked.focused)
            waitOutAutoFocus()
            compare(focusSpy.signalArguments.map(a => a[0]), [true, false])
        }

        function test_returnKeepsTheTextAndDropsTheFocus() {
            const bar = make({ text: "rock" })
            findChild(bar, "searchField").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(bar.text, "rock")
            verify(!bar.focused)
        }
    }
}
