import QtQuick
import Marlune.Ui

// A capsule filled with the look's signature gradient, leading to trailing.
Rectangle {
    readonly property var stops: Theme.signature
    radius: height / 2
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: stops[0]; color: stops[1] }
        GradientStop { position: stops.length > 4 ? stops[2] : stops[0]; color: stops.length > 4 ? stops[3] : stops[1] }
        GradientStop { position: stops[stops.length - 2]; color: stops[stops.length - 1] }
    }
}
