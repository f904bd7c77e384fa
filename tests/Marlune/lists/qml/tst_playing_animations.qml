import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Lists

// The lists' endless animations run only while they show in a window on screen; the playing bars
// step on a timer of their own on the software scene graph (which these tests use).
Item {
    id: root
    width: 300
    height: 200
    Component { id: barsComponent; DaylightBars { height: 13.2; animate: true } }
    Component { id: equalizerComponent; EqualizerIndicator {} }
    Component { id: shimmerComponent; ShimmerLine { width: 160; height: 10 } }

    TestCase {
        id: testCase
        name: "PlayingAnimations"
        when: windowShown

        // The bars' heights (DaylightBars' are 3 wide, EqualizerIndicator's 4), and a shimmer's phase.
        function pose(item) {
            const out = []
            const visit = (node) => {
                for (let i = 0; i < node.children.length; ++i) {
                    const child = node.children[i]
                    if (child.width === 3 || child.width === 4) out.push(child.height)
                    visit(child)
                }
            }
            visit(item)
            return out.join(",") + "|" + (item.phase !== undefined ? item.phase : "")
        }

        function cleanup() {
            testCase.Window.window.showNormal()
            tryVerify(() => testCase.Window.window.visibility !== Window.Minimized
                      && testCase.Window.window.visibility !== Window.Hidden, 20000)
        }

        function test_barsStepOnTheSoftwareSceneGraph() {
            const bars = createTemporaryObject(barsComponent, root)
            tryCompare(bars, "stepped", true, 20000)
            tryCompare(bars, "swinging", true, 20000)
            const steps = findChild(bars, "barSteps")
            verify(steps.running)
            const first = pose(bars)
            tryVerify(() => pose(bars) !== first, 20000, "the bars move")
            bars.animate = false
            verify(!steps.running)
        }

        function test_stopsWhileTheWindowIsNotOnScreenOrItIsHidden_data() {
            return [
                { tag: "bars", component: barsComponent, flag: "swinging" },
                { tag: "equalizer", component: equalizerComponent, flag: "moving" },
                { tag: "shimmer", component: shimmerComponent, flag: "moving" },
            ]
        }

        function test_stopsWhileTheWindowIsNotOnScreenOrItIsHidden(data) {
            const item = createTemporaryObject(data.component, root)
            tryCompare(item, data.flag, true, 20000)
            const window = testCase.Window.window
            window.showMinimized()
            tryCompare(item, data.flag, false, 20000)
            window.showNormal()
            tryCompare(item, data.flag, true, 20000)
            window.hide()
            tryCompare(item, data.flag, false, 20000)
            window.show()
            tryCompare(item, data.flag, true, 20000)
            item.visible = false
            compare(item[data.flag], false)
            item.visible = true
            const before = pose(item)
            tryVerify(() => pose(item) !== before, 20000, "it moves again")
        }
    }
}
