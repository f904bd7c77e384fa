import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A load that failed: a crossed-out cloud, the store's error text and Retry.
Rectangle {
    id: root
    property string text
    signal retry()
    color: Theme.ground
    Column {
        anchors.centerIn: parent
        width: Math.max(0, parent.width - 80)
        spacing: 18
        SymbolIcon { objectName: "errorSymbol"; anchors.horizontalCenter: parent.horizontalCenter; symbol: "icloud.slash"; size: 52; color: Theme.dim }
        Text {
            objectName: "errorText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.text
            textFormat: Text.PlainText
            font: Theme.themedFont("body")
            color: Theme.dim
        }
        ProminentButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Retry"
            onClicked: root.retry()
        }
    }
}
