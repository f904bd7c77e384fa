import QtQuick
import Marlune.Ui
import Marlune.Settings

// The window icon picker: the help text and a grid of the ten icons, the stored one outlined.
Column {
    id: root
    property AppIconPicker picker: null
    spacing: 12
    leftPadding: 14
    rightPadding: 14
    bottomPadding: 14
    topPadding: Theme.isDaylightLook ? 0 : 2

    Text {
        width: root.width - 28
        wrapMode: Text.Wrap
        text: "Change the Marlune window icon while the app is open."
        color: Theme.faint
        font: Theme.themedFont("footnote")
    }
    Grid {
        id: grid
        // As many 66-point cells as fit, each column at most 80 wide, 12 apart.
        readonly property real available: root.width - 28
        columns: Math.max(1, Math.floor((available + 12) / (66 + 12)))
        readonly property real cellWidth: Math.min(80, (available - 12 * (columns - 1)) / columns)
        columnSpacing: 12
        rowSpacing: 12
        Repeater {
            model: root.picker ? root.picker.choices : []
            delegate: Item {
                id: cell
                required property var modelData
                required property int index
                width: grid.cellWidth
                height: content.implicitHeight
                Accessible.role: Accessible.Button
                Accessible.name: "Icon " + modelData.label
                Accessible.selected: modelData.selected
                Column {
                    id: content
                    width: 66
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 6
                    Item {
                        width: 58
                        height: 58
                        anchors.horizontalCenter: parent.horizontalCenter
                        Image {
                            anchors.fill: parent
                            source: cell.modelData.preview
                            sourceSize: Qt.size(116, 116)
                            fillMode: Image.PreserveAspectCrop
                            smooth: true
                        }
                        Rectangle {
                            objectName: "iconBorder" + cell.index
                            anchors.fill: parent
                            radius: 14
                            color: "transparent"
                            border.width: cell.modelData.selected ? 2.5 : 1
                            border.color: cell.modelData.selected ? Theme.accent : Theme.line
                        }
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: cell.modelData.label
                        fontSizeMode: Text.HorizontalFit
                        minimumPointSize: 12 * 0.75 * 0.7
                        elide: Text.ElideRight
                        font: Theme.systemFont(12, cell.modelData.selected ? "semibold" : "medium")
                        color: cell.modelData.selected ? Theme.accent : Theme.faint
                    }
                }
                TapHandler { onTapped: root.picker.select(cell.index) }
            }
        }
    }
}
