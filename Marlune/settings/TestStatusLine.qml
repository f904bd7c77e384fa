import QtQuick
import Marlune.Ui

// The one-line result under a test button: nothing, "Testing…", or the result in cyan or coral.
Item {
    id: root
    property string testState: "idle"
    property string text
    // The personal server form shows only failures (its button carries the success).
    property bool failuresOnly: false
    readonly property bool shown: testState === "testing" ? !failuresOnly
                                : testState === "ok" ? !failuresOnly
                                : testState === "fail"
    visible: shown
    width: parent ? parent.width : 300
    implicitHeight: shown ? Math.max(progress.implicitHeight, result.implicitHeight) : 0

    ProgressRow {
        id: progress
        visible: root.testState === "testing"
        text: "Testing…"
        textSize: 12.5
    }
    Text {
        id: result
        objectName: "statusText"
        visible: root.testState === "ok" || root.testState === "fail"
        width: parent.width
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.testState === "ok" ? Theme.cyan : Theme.coral
        font: Theme.paperSans(12.5, "regular")
    }
}
