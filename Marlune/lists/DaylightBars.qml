import QtQuick
import Marlune.Lists

// Three "Playing" bars; while `animate` they swing between their two heights for ever.
Item {
    id: root
    property color color: "white"
    property bool animate: false
    property bool phase: false
    implicitWidth: 3 * 3 + 2 * 2
    implicitHeight: 13.2
    Accessible.name: qsTr("Playing")
    Component.onCompleted: phase = animate
    onAnimateChanged: phase = animate

    Row {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 2
        Repeater {
            model: 3
            Rectangle {
                id: bar
                required property int index
                readonly property var low: ListRules.daylightBarFactors(root.animate, false)
                readonly property var high: ListRules.daylightBarFactors(root.animate, true)
                readonly property int period: [520, 610, 470][index]
                anchors.bottom: parent.bottom
                width: 3
                radius: 1.5
                color: root.color
                height: root.height * low[index]
                Behavior on height { enabled: !root.animate; NumberAnimation { duration: 250 } }
                SequentialAnimation on height {
                    running: root.animate && root.phase
                    loops: Animation.Infinite
                    NumberAnimation { to: root.height * bar.high[bar.index]; duration: bar.period; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: root.height * bar.low[bar.index]; duration: bar.period; easing.type: Easing.InOutQuad }
                }
            }
        }
    }
}
