import QtQuick
import Marlune.Ui
import Marlune.Lists

// The keyboard of a channel list (`view`): Up, Down, Page Up, Page Down, Home and End move the
// current row, marked once a key moved it; Enter activates it; the Menu key or Shift+F10 asks for its
// menu. The list is one stop of the window's Tab order and shows a ring while the keyboard holds it;
// a list that took the keyboard from a pointer (it was scrolled) shows neither until a key is used.
QtObject {
    id: keys
    property ListView view
    property real rowHeight: 64
    property bool keyboardMoved: false
    property bool pointerFocus: false
    readonly property bool hasFocus: view !== null && view.activeFocus
    readonly property bool marksRow: keyboardMoved && hasFocus
    readonly property bool showsRing: hasFocus && !pointerFocus
    signal activate(int row)
    signal menu(int row)

    onHasFocusChanged: if (!hasFocus) { keyboardMoved = false; pointerFocus = false }

    // The pointer moved the list: it takes the keyboard without showing it.
    function takeFromPointer() {
        if (hasFocus) return
        pointerFocus = true
        view.forceActiveFocus()
    }

    function firstShownRow() {
        return view.indexAt(view.width / 2, Math.max(view.contentY, 0) + 1)
    }

    function handle(event) {
        if (!view) return
        pointerFocus = false
        const current = view.currentIndex >= 0 && view.currentIndex < view.count ? view.currentIndex : -1
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (current >= 0) activate(current)
            event.accepted = true
            return
        }
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            if (current >= 0) menu(current)
            event.accepted = true
            return
        }
        // The first arrow marks the top row in view instead of leaving it.
        const arrow = event.key === Qt.Key_Up || event.key === Qt.Key_Down
        const from = keyboardMoved ? current : (arrow ? -1 : current)
        const start = !keyboardMoved && arrow ? firstShownRow() : -1
        const row = start >= 0 ? start
                  : ListRules.keyboardRow(event.key, from, view.count, Math.floor(view.height / rowHeight))
        if (row === undefined) {
            event.accepted = false
            return
        }
        view.currentIndex = row
        view.positionViewAtIndex(row, ListView.Contain)
        keyboardMoved = true
        event.accepted = true
    }
}
