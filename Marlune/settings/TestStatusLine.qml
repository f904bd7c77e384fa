import QtQuick
import Marlune.Ui

// The one-line result under a test button: nothing, "Testing…", or the result in cyan or coral; a
// failure that can mend the form offers a button for it (`fixTitle`, reported through `fix`).
Item {
    id: root
    property string testState: "idle"
    property string text
    property string fixTitle
    // The personal server form shows only failures (its button carries the success).
    property bool failuresOnly: false
    signal fix()
    readonly property bool shown: testState === "testing" ? !failuresOnly
                                : testState === "ok" ? !failuresOnly
                                : testState === "fail"
    visible: shown
    width: parent ? parent.width : 300
    implicitHeight: shown ? (testState === "testing" ? progress.implicitHeight : resultColumn.implicitHeight) : 0

    ProgressRow {
        id: progress
        visible: root.testState === "testing"
        text: "Testing…"
        textSize: 12.5
    }
    Column {
        id: resultColumn
        visible: root.testState === "ok" || root.testState === "fail"
        width: parent.width
        spacing: 8
        Text {
            id: result
            objectName: "statusText"
            width: parent.width
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.testState === "ok" ? Theme.cyan : Theme.coral
            font: Theme.paperSans(12.5, "regular")
        }
        SheetButton {
            objectName: "fixButton"
            visible: root.testState === "fail" && root.fixTitle !== ""
            small: true
            text: root.fixTitle
            onClicked: root.fix()
        }
    }
}
