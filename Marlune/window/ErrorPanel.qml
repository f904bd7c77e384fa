import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A load that failed: the store's error text and Retry.
Rectangle {
    id: root
    property string text
    signal retry()
    color: Theme.ground
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 380)
        spacing: 12
        SymbolIcon { anchors.horizontalCenter: parent.horizontalCenter; symbol: "exclamationmark.triangle"; size: 36; color: Theme.coral }
        Text {
            objectName: "errorText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.text
            textFormat: Text.PlainText
            font: Theme.themedFont("callout")
            color: Theme.ink
        }
        ProminentButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Retry"
            onClicked: root.retry()
        }
    }
}
