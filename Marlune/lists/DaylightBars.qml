import QtQuick
import Marlune.Ui
import Marlune.Lists

// Three "Playing" bars; while `animate` they swing between their two heights for ever, as long as the
// window is on screen. The software scene graph walks the whole scene for every frame it draws, so
// there the bars move in steps instead of at the display's frame rate: 6 a second, three or four a
// swing, still plainly moving; each step is a frame of the whole window.
Item {
    id: root
    property color color: "white"
    property bool animate: false
    property bool phase: false
    readonly property bool swinging: animate && phase && visible && WindowExposure.exposed
    readonly property bool stepped: GraphicsInfo.api === GraphicsInfo.Software
    // Milliseconds into the stepped swing.
    property real stepClock: 0
    implicitWidth: 3 * 3 + 2 * 2
    implicitHeight: 13.2
    Accessible.name: qsTr("Playing")
    Component.onCompleted: phase = animate
    onAnimateChanged: phase = animate
    onSwingingChanged: stepClock = 0

    Ticker {
        objectName: "barSteps"
        interval: 166
        running: root.swinging && root.stepped
        onTriggered: root.stepClock += interval
    }

    // Placed by hand rather than in a Row: a bar's new height then moves nothing else, so each step
    // is one frame.
    Item {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: 3 * 3 + 2 * 2
        height: root.height
        Repeater {
            model: 3
            Rectangle {
                id: bar
                required property int index
                readonly property var low: ListRules.daylightBarFactors(root.animate, false)
                readonly property var high: ListRules.daylightBarFactors(root.animate, true)
                readonly property int period: ListRules.daylightBarPeriodMs(index)
                anchors.bottom: parent.bottom
                x: index * 5
                width: 3
                radius: 1.5
                color: root.color
                height: root.height * (root.swinging && root.stepped ? ListRules.daylightBarSwing(index, root.stepClock)
                                                                     : low[index])
                Behavior on height { enabled: !root.animate; NumberAnimation { duration: 250 } }
                SequentialAnimation on height {
                    running: root.swinging && !root.stepped
                    loops: Animation.Infinite
                    NumberAnimation { to: root.height * bar.high[bar.index]; duration: bar.period; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: root.height * bar.low[bar.index]; duration: bar.period; easing.type: Easing.InOutQuad }
                }
            }
        }
    }
}
