import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists

// The capsule search field floated over the channel lists. `text` belongs to the caller (bind it both
// ways); `hasClose` stands for an onClose action: the clear button then also closes the bar.
Item {
    id: root
    property string text
    property string placeholder
    property bool autoFocus: false
    property bool hasClose: false
    readonly property bool focused: field.activeFocus
    signal focusChange(bool focused)
    signal close()

    implicitHeight: 10 + 22 + 10
    implicitWidth: 320
    onFocusedChanged: {
        // Once the field has the keyboard, where it goes next is the user's choice.
        if (focused) autoFocusTimer.stop()
        focusChange(focused)
    }
    // The bar takes the keyboard shortly after it comes on screen, not when it is made: a hidden bar
    // (the paper look's until asked) would take it from wherever the user had put it.
    onVisibleChanged: takeFocusSoon()
    Component.onCompleted: takeFocusSoon()
    function takeFocusSoon() {
        if (autoFocus && visible) autoFocusTimer.restart()
        else autoFocusTimer.stop()
    }
    Timer { id: autoFocusTimer; interval: 50; onTriggered: if (root.visible) field.forceActiveFocus() }

    function focusField() { field.forceActiveFocus() }

    function clear() {
        root.text = ""
        field.focus = false
        root.forceActiveFocus()
        if (root.hasClose) root.close()
    }

    FocusRing { shown: root.focused; radius: height / 2 }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(Theme.ground2.r, Theme.ground2.g, Theme.ground2.b, 0.92)
        border.width: 1
        border.color: root.focused ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.55) : Theme.line
        Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
    SymbolIcon {
        id: glass
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        symbol: "magnifyingglass"
        size: 17
        color: root.focused ? Theme.accent : Theme.faint
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
    TextField {
        id: field
        objectName: "searchField"
        anchors.left: glass.right
        anchors.leftMargin: 10
        anchors.right: clearButton.visible ? clearButton.left : parent.right
        anchors.rightMargin: clearButton.visible ? 10 : 16
        anchors.verticalCenter: parent.verticalCenter
        background: null
        padding: 0
        text: root.text
        onTextEdited: root.text = text
        placeholderText: root.placeholder
        Accessible.name: root.placeholder !== "" ? root.placeholder : qsTr("Search")
        placeholderTextColor: Theme.faint
        color: Theme.ink
        selectionColor: Theme.accent
        selectedTextColor: Theme.onAccent
        font: Theme.systemFont(15)
        inputMethodHints: Qt.ImhNoPredictiveText
        onAccepted: root.forceActiveFocus() // return keeps the text and drops the focus
        Keys.onEscapePressed: root.forceActiveFocus()
    }
    Item {
        id: clearButton
        objectName: "clearButton"
        width: 22
        height: 22
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: ListRules.searchBarShowsClear(root.focused, root.text, root.hasClose)
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Clear")
        SymbolIcon { anchors.centerIn: parent; symbol: "xmark.circle.fill"; size: 17; color: Theme.faint }
        MouseArea { anchors.fill: parent; onClicked: root.clear() }
    }
}
