import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A "More" menu built from items [{key, label, symbol, destructive}] read when it opens (`itemsFor` is
// called then); a "divider" key draws a separator. Emits triggered(key). It is as wide as its widest
// item; only an item wider than the window is cut.
Menu {
    id: root
    objectName: "moreMenu"
    property var itemsFor: function() { return [] }
    property var items: []
    signal triggered(string key)

    onAboutToShow: items = itemsFor()
    readonly property real widestItem: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i)
            if (item) widest = Math.max(widest, item.contentItem.implicitWidth + item.leftPadding + item.rightPadding)
        }
        return widest
    }
    width: Math.min(Math.max(implicitBackgroundWidth, widestItem + leftPadding + rightPadding),
                    Overlay.overlay ? Overlay.overlay.width - 24 : widestItem)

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
                implicitWidth: divider ? 0 : glyph.width + 8 + label.implicitWidth
                implicitHeight: divider ? 1 : Math.max(glyph.height, label.implicitHeight)
                Rectangle { visible: divider; anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 1; color: Theme.line }
                SymbolIcon {
                    id: glyph
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: divider ? "" : modelData.symbol
                    size: 15
                    visible: !divider
                    color: modelData.destructive ? "#E5484D" : Theme.ink
                }
                Text {
                    id: label
                    objectName: "menuLabel"
                    visible: !divider
                    anchors.left: glyph.right
                    anchors.leftMargin: 8
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.themedFont("body")
                    color: modelData.destructive ? "#E5484D" : Theme.ink
                }
            }
            onTriggered: root.triggered(modelData.key)
        }
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }
}
