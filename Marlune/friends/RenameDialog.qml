import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The "Display name" alert: a field that opens with the current name, "Save" (only for a name that
// is not blank and differs from the current one; handed over as typed) and "Cancel".
FriendsAlert {
    id: root
    property string current
    // Answers canSaveName(text) (the screen's presenter).
    property QtObject rules
    readonly property string name: field.text
    signal confirm(string name)

    title: "Display name"
    actions: [
        { key: "save", label: "Save", role: "normal" },
        { key: "cancel", label: "Cancel", role: "cancel" }
    ]
    disabledKeys: rules !== null && rules.canSaveName(name) ? [] : ["save"]
    onAboutToShow: field.text = current
    onOpened: { field.forceActiveFocus(); field.selectAll() }
    onChosen: (key) => { if (key === "save") root.confirm(root.name) }

    TextField {
        id: field
        objectName: "nameField"
        width: parent.width
        placeholderText: "Display name"
        font: Theme.themedFont("body")
        color: Theme.ink
        placeholderTextColor: Theme.faint
        selectionColor: Theme.accent
        selectedTextColor: Theme.onAccent
        background: Rectangle {
            implicitHeight: 34
            radius: 8
            color: Theme.cardHi
            border.color: parent.activeFocus ? Theme.accent : Theme.line
            border.width: 1
        }
        onAccepted: if (root.rules && root.rules.canSaveName(text)) root.choose("save")
    }
}
