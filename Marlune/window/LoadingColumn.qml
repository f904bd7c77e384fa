import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A spinner with its line, centred over the list it covers.
Rectangle {
    id: root
    property string text
    color: Theme.ground
    Column {
        anchors.centerIn: parent
        spacing: 10
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: root.visible }
        Text {
            objectName: "loadingText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.text
            textFormat: Text.PlainText
            font: Theme.themedFont("callout")
            color: Theme.dim
        }
    }
}
