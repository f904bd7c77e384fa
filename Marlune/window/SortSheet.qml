import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The tab layout's sort sheet: "Sort" over the three orders, the current one ticked; a click stores
// that order through the window's controls (which close the sheet). Its height is its padded content's,
// reported to the window state, which keeps the last measured height for the next opening.
SheetPopup {
    id: sheet
    property QtObject controls
    property QtObject windowState
    readonly property var orders: controls ? controls.sortOrders : []
    readonly property int current: controls ? controls.sortIndex : 0

    shown: windowState ? windowState.showSortSheet : false
    sheetHeight: windowState ? windowState.sortSheetHeight : 220
    ground: Theme.ground2
    onDismissed: windowState.showSortSheet = false

    contentItem: Item {
        Column {
            id: content
            objectName: "sortSheetContent"
            x: 20
            y: 20
            width: parent.width - 40
            Text {
                text: "Sort"
                textFormat: Text.PlainText
                font: Theme.themedFont("title2", "semibold")
                color: Theme.ink
            }
            Item { width: 1; height: 12 }
            Repeater {
                model: sheet.orders
                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property bool isCurrent: index === sheet.current
                    objectName: "sortRow" + index
                    width: content.width
                    height: 12 + label.implicitHeight + 12
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.label
                    Accessible.checked: isCurrent
                    Accessible.onPressAction: sheet.controls.selectSortOrder(index)
                    Item {
                        id: checkBox
                        width: 36
                        height: parent.height
                        SymbolIcon {
                            objectName: "sortCheck"
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "checkmark"
                            size: 15
                            color: row.isCurrent ? Theme.accent : "transparent"
                        }
                    }
                    Text {
                        id: label
                        anchors.left: checkBox.right
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.label
                        textFormat: Text.PlainText
                        font: Theme.themedFont("body")
                        color: Theme.ink
                    }
                    MouseArea { anchors.fill: parent; onClicked: sheet.controls.selectSortOrder(row.index) }
                }
            }
        }
        // The padded content's height; nothing is reported before the column is laid out.
        readonly property real measured: content.height > 0 ? content.height + 40 : 0
        onMeasuredChanged: if (measured > 0 && sheet.windowState) sheet.windowState.sortSheetHeight = measured
    }
}
