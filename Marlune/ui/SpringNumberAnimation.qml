import QtQuick
import Marlune.Ui

// A number animation that moves as a damped spring of the given response (s) and damping fraction.
NumberAnimation {
    property real response: 0.55
    property real damping: 0.825
    duration: Spring.durationMs(response, damping)
    easing: Spring.easingCurve(response, damping)
}
