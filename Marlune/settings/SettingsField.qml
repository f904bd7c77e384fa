import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The kit's text field look (and, with `secure`, its secure field): `title` as the placeholder.
// `text` follows the owner's value; typing reports through `edited`.
TextField {
    id: root
    property string title
    property bool secure: false
    signal edited(string text)

    placeholderText: title
    placeholderTextColor: Theme.faint
    echoMode: secure ? TextInput.Password : TextInput.Normal
    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | (secure ? Qt.ImhSensitiveData : 0)
    color: Theme.ink
    selectionColor: Theme.accent
    selectedTextColor: Theme.onAccent
    font: Theme.systemFont(15)
    leftPadding: 12
    rightPadding: 12
    topPadding: 11
    bottomPadding: 11
    Accessible.name: title
    onTextEdited: root.edited(text)
    background: Rectangle {
        radius: 10
        color: Theme.cardHi
        border.width: 1
        border.color: Theme.line
    }
}
