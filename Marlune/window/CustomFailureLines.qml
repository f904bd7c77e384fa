import QtQuick
import Marlune.Ui

// The custom tab's line per playlist that gave no channels: its name and why ("not found (HTTP
// 404)", "not a playlist", "no answer within 30 seconds").
Column {
    id: root
    // [{name, reason}]
    property var failures: []
    topPadding: 10
    bottomPadding: 6
    spacing: 6
    Repeater {
        model: root.failures
        delegate: Row {
            required property var modelData
            x: 16
            width: root.width - 32
            spacing: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.name + ": " + modelData.reason
            SymbolIcon {
                y: 1
                symbol: "exclamationmark.triangle"
                size: 14
                color: Theme.coral
            }
            Text {
                objectName: "customFailure"
                width: parent.width - 22
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: modelData.name + " \u2014 " + modelData.reason
                color: Theme.dim
                font: Theme.themedFont("footnote")
            }
        }
    }
}
