import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The tab layout's "More" sheet: every visible tab (not only those the bottom
// bar leaves out), the active one ticked; choosing one shows it and closes the sheet. Up and Down move
// through the rows, Enter chooses.
SheetPopup {
    id: sheet
    property QtObject windowState
    property var tabs: []          // [{tag, shortTitle, systemImage}] in display order
    readonly property int activeTab: windowState ? windowState.activeTab : 0

    function choose(tag) {
        windowState.activeTab = tag
        windowState.showMoreTabs = false
    }

    shown: windowState ? windowState.showMoreTabs : false
    // Half the window, or more when the rows need it (the sheet stays inside the window).
    sheetHeight: Math.max(parent ? parent.height / 2 : 350, 52 + tabs.length * 48 + 16)
    ground: Theme.ground
    onDismissed: windowState.showMoreTabs = false
    onOpened: {
        list.currentIndex = Math.max(0, sheet.tabs.findIndex(item => item.tag === sheet.activeTab))
        list.forceActiveFocus()
    }

    contentItem: Item {
        Text {
            id: title
            anchors.horizontalCenter: parent.horizontalCenter
            y: 18
            text: "More"
            textFormat: Text.PlainText
            font: Theme.themedFont("headline")
            color: Theme.ink
        }
        ListView {
            id: list
            objectName: "moreTabsList"
            anchors.top: title.bottom
            anchors.topMargin: 14
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            clip: true
            model: sheet.tabs
            spacing: 0
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            Keys.onReturnPressed: if (currentIndex >= 0) sheet.choose(sheet.tabs[currentIndex].tag)
            Keys.onEnterPressed: if (currentIndex >= 0) sheet.choose(sheet.tabs[currentIndex].tag)
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                readonly property bool active: modelData.tag === sheet.activeTab
                objectName: "moreTab" + modelData.tag
                width: ListView.view.width
                height: 48
                color: Theme.card
                radius: index === 0 || index === sheet.tabs.length - 1 ? 10 : 0
                Accessible.role: Accessible.Button
                Accessible.name: modelData.shortTitle
                Accessible.onPressAction: sheet.choose(modelData.tag)
                // Square inner corners where rows meet.
                Rectangle {
                    visible: sheet.tabs.length > 1 && (row.index === 0 || row.index === sheet.tabs.length - 1)
                    width: parent.width
                    height: 10
                    y: row.index === 0 ? parent.height - 10 : 0
                    color: Theme.card
                }
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.ink
                    opacity: list.activeFocus && list.currentIndex === row.index ? 0.06 : 0
                }
                Item {
                    id: symbolBox
                    x: 14
                    width: 26
                    height: parent.height
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: row.modelData.systemImage
                        size: 17
                        color: row.active ? Theme.accent : Theme.dim
                    }
                }
                Text {
                    anchors.left: symbolBox.right
                    anchors.leftMargin: 12
                    anchors.right: check.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.shortTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.themedFont("body")
                    color: Theme.ink
                }
                SymbolIcon {
                    id: check
                    objectName: "moreTabCheck"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.active
                    symbol: "checkmark"
                    size: 15
                    color: Theme.accent
                }
                Rectangle {
                    visible: row.index < sheet.tabs.length - 1
                    anchors.bottom: parent.bottom
                    x: 52
                    width: parent.width - 52
                    height: 1
                    color: Theme.line
                }
                MouseArea { anchors.fill: parent; onClicked: sheet.choose(row.modelData.tag) }
            }
        }
    }
}
