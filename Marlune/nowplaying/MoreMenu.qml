import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A "More" menu built from items [{key, label, symbol, destructive}] read when it opens (`itemsFor` is
// called then); a "divider" key draws a separator. Emits triggered(key).
Menu {
    id: root
    property var itemsFor: function() { return [] }
    property var items: []
    signal triggered(string key)

    onAboutToShow: items = itemsFor()

    Instantiator {
        model: root.items
        delegate: MenuItem {
            required property var modelData
            readonly property bool divider: modelData.key === "divider"
            objectName: "menu-" + modelData.key
            enabled: !divider
            height: divider ? 9 : implicitHeight
            text: modelData.label
            Accessible.name: modelData.label
            contentItem: Item {
                implicitWidth: row.implicitWidth
                implicitHeight: divider ? 1 : row.implicitHeight
                Rectangle { visible: divider; anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 1; color: Theme.line }
                Row {
                    id: row
                    visible: !divider
                    spacing: 8
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: divider ? "" : modelData.symbol
                        size: 15
                        visible: !divider
                        color: modelData.destructive ? "#E5484D" : Theme.ink
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.label
                        font: Theme.themedFont("body")
                        color: modelData.destructive ? "#E5484D" : Theme.ink
                    }
                }
            }
            onTriggered: root.triggered(modelData.key)
        }
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }
}
