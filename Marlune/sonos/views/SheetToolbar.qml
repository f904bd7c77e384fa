import QtQuick
import Marlune.Ui

// A sheet's title bar: an optional button on the leading side (the cancellation slot), the title in
// the middle and the confirming button on the trailing side.
Item {
    id: root
    property string title
    property string leadingText
    property bool leadingEnabled: true
    property string trailingText: "Done"
    signal leadingClicked()
    signal trailingClicked()

    implicitHeight: 44

    component BarButton: Text {
        id: button
        signal clicked()
        color: enabled ? Theme.accent : Theme.faint
        font: Theme.systemFont(14, "regular")
        padding: 6
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (enabled) clicked()
        TapHandler { enabled: button.enabled; onTapped: button.clicked() }
    }

    BarButton {
        objectName: "leadingButton"
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: root.leadingText.length > 0
        text: root.leadingText
        enabled: root.leadingEnabled
        onClicked: root.leadingClicked()
    }
    Text {
        anchors.centerIn: parent
        text: root.title
        color: Theme.ink
        font: Theme.systemFont(14, "semibold")
        Accessible.role: Accessible.Heading
    }
    BarButton {
        objectName: "trailingButton"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: root.trailingText
        font: Theme.systemFont(14, "semibold")
        onClicked: root.trailingClicked()
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.line }
}
