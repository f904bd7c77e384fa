import QtQuick
import Marlune.Ui

// A small spinner and a text: a check or sign-in under way.
Row {
    id: root
    property string text
    property real textSize: 14
    spacing: 8
    Spinner {
        objectName: "progressSpinner"
        anchors.verticalCenter: parent.verticalCenter
        running: root.visible
        color: Theme.accent
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        color: Theme.dim
        font: Theme.paperSans(root.textSize, "regular")
    }
}
