import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The wizard's credential field: plain text on a rounded cardHi plate with a line border.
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
    leftPadding: 14
    rightPadding: 14
    topPadding: 12
    bottomPadding: 12
    Accessible.name: title
    onTextEdited: root.edited(text)
    background: Rectangle { radius: 10; color: Theme.cardHi; border.width: 1; border.color: Theme.line }
}
