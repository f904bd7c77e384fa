import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A section title field with suggestion buttons; every keystroke is reported through `edited`.
Column {
    id: root
    property string label
    property string text
    property string placeholder
    property var suggestions: []
    signal edited(string text)
    spacing: 8

    Text {
        text: root.label
        color: Theme.dim
        font: Theme.paperSans(12.5, "regular")
    }
    TextField {
        objectName: "sectionField"
        width: root.width
        text: root.text
        placeholderText: root.placeholder
        placeholderTextColor: Theme.faint
        color: Theme.ink
        selectionColor: Theme.accent
        selectedTextColor: Theme.onAccent
        inputMethodHints: Qt.ImhNoPredictiveText
        font: Theme.systemFont(15)
        padding: 10
        Accessible.name: root.label
        onTextEdited: root.edited(text)
        background: Rectangle { radius: 10; color: Theme.ground2 }
    }
    Row {
        spacing: 8
        Repeater {
            model: root.suggestions
            delegate: SheetButton {
                required property string modelData
                text: modelData
                small: true
                onClicked: root.edited(modelData)
            }
        }
    }
}
