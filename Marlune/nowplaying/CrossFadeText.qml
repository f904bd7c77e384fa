import QtQuick

// A text that cross-fades to a new value over 0.35 s: the old text fades out while the new one fades in.
Item {
    id: root
    property string text
    property font font
    property color color
    property int maximumLineCount: 1
    property int horizontalAlignment: Text.AlignLeft
    property int front: 0
    implicitHeight: Math.max(a.implicitHeight, b.implicitHeight)
    height: implicitHeight

    Text {
        id: a
        width: root.width
        textFormat: Text.PlainText
        font: root.font
        color: root.color
        wrapMode: Text.Wrap
        maximumLineCount: root.maximumLineCount
        elide: Text.ElideRight
        horizontalAlignment: root.horizontalAlignment
        opacity: root.front === 0 ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    }
    Text {
        id: b
        width: root.width
        textFormat: Text.PlainText
        font: root.font
        color: root.color
        wrapMode: Text.Wrap
        maximumLineCount: root.maximumLineCount
        elide: Text.ElideRight
        horizontalAlignment: root.horizontalAlignment
        opacity: root.front === 1 ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    }
    onTextChanged: {
        const shown = front === 0 ? a : b
        if (shown.text === text) return
        const other = front === 0 ? b : a
        other.text = text
        front = 1 - front
    }
    Component.onCompleted: a.text = text
}
