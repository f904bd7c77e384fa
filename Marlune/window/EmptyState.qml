import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A content-unavailable panel: a symbol, a label, a description and one prominent button.
Item {
    id: root
    property string symbol
    property string label
    property string description
    property string buttonTitle
    property bool filled: false // stands on the ground colour
    signal action()

    Rectangle { anchors.fill: parent; color: Theme.ground; visible: root.filled }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 10
        SymbolIcon { anchors.horizontalCenter: parent.horizontalCenter; symbol: root.symbol; size: 44; color: Theme.faint }
        Text {
            objectName: "emptyLabel"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.label
            textFormat: Text.PlainText
            font: Theme.themedFont("title3", "bold")
            color: Theme.ink
        }
        Text {
            objectName: "emptyDescription"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.description
            textFormat: Text.PlainText
            font: Theme.themedFont("callout")
            color: Theme.dim
        }
        Item { width: 1; height: 4 }
        ProminentButton {
            objectName: "emptyButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.buttonTitle
            onClicked: root.action()
        }
    }
}
