import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The "Add a friend" alert: a share-code field kept to six letters or digits in upper case as the
// user types or pastes, "Follow" (only with six characters) and "Cancel". Starts empty each time.
FriendsAlert {
    id: root
    // Answers sanitizeCode(text) and canFollow(code) (the screen's presenter).
    property QtObject rules
    readonly property string code: field.text
    signal confirm(string code)

    title: "Add a friend"
    actions: [
        { key: "follow", label: "Follow", role: "normal" },
        { key: "cancel", label: "Cancel", role: "cancel" }
    ]
    disabledKeys: rules !== null && rules.canFollow(code) ? [] : ["follow"]
    onAboutToShow: field.text = ""
    onOpened: field.forceActiveFocus()
    onChosen: (key) => { if (key === "follow") root.confirm(root.code) }

    TextField {
        id: field
        objectName: "codeField"
        width: parent.width
        placeholderText: "ABCD23"
        font: Theme.systemFont(17, "bold")
        horizontalAlignment: TextInput.AlignHCenter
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
        inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
        onTextEdited: {
            const clean = root.rules ? root.rules.sanitizeCode(text) : text
            if (clean !== text) text = clean
        }
        onAccepted: if (root.rules && root.rules.canFollow(text)) root.choose("follow")
    }
}
