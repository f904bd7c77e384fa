import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Library

// The personal-library tab: a prompt to set up the server until an address is configured, then
// the hub and the pages opened from it on a stack, under a bar with the back button, the page's
// title and its search field. Songs go back to the window through `actions`.
Rectangle {
    id: root
    // The window's MarluneServerStore and MrlActions.
    property var store: null
    property var actions: null
    // The window's own search text, when it shows its own search field: the hub searches it and
    // shows no field of its own.
    property bool hasPaperQuery: false
    property string paperQuery
    signal openSettings()
    readonly property alias browser: browser
    readonly property alias stack: stack
    color: Theme.ground

    MrlBrowser { id: browser; store: root.store; actions: root.actions }
    Binding { target: browser.hub; when: browser.hub !== null; property: "hasPaperQuery"; value: root.hasPaperQuery }
    Binding { target: browser.hub; when: browser.hub !== null; property: "paperQuery"; value: root.paperQuery }

    ColumnLayout {
        objectName: "setupPrompt"
        visible: !browser.isConfigured
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 10
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "externaldrive.connected.to.line.below"
            size: 40
            color: Theme.dim
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Connect your Marlune Server"
            textFormat: Text.PlainText
            color: Theme.ink
            font: Theme.systemFont(20, "bold")
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Add your server address in Settings to browse and play your music library."
            textFormat: Text.PlainText
            color: Theme.dim
            font: Theme.systemFont(14, "regular")
        }
        Button {
            id: settingsButton
            objectName: "openSettingsButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            text: "Open Settings"
            font: Theme.systemFont(14, "semibold")
            contentItem: Text {
                text: settingsButton.text
                textFormat: Text.PlainText
                font: settingsButton.font
                color: Theme.onAccent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle { implicitWidth: 140; implicitHeight: 34; radius: 8; color: Theme.accent; opacity: settingsButton.down ? 0.8 : 1 }
            onClicked: root.openSettings()
        }
    }

    ColumnLayout {
        objectName: "libraryBrowser"
        visible: browser.isConfigured
        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: bar
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.leftMargin: 8
            Layout.rightMargin: 12
            spacing: 8
            readonly property var currentPage: stack.depth > 1 && stack.currentItem ? stack.currentItem.page : null
            readonly property var currentSearch: currentPage ? currentPage.search : (browser.hub ? browser.hub.search : null)

            ToolButton {
                objectName: "backButton"
                visible: stack.depth > 1
                Accessible.name: "Back"
                contentItem: SymbolIcon { symbol: "chevron.left"; size: 16; color: Theme.accent }
                background: Item {}
                onClicked: stack.pop()
            }
            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                Layout.leftMargin: stack.depth > 1 ? 0 : 8
                text: bar.currentPage ? bar.currentPage.title : "Marlune"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.ink
                font: Theme.titleFont(20, "bold")
                Accessible.role: Accessible.Heading
            }
            TextField {
                id: searchField
                objectName: "searchField"
                visible: bar.currentSearch !== null && (bar.currentPage !== null || !root.hasPaperQuery)
                Layout.preferredWidth: Math.min(260, root.width / 3)
                placeholderText: bar.currentSearch ? bar.currentSearch.prompt : ""
                text: bar.currentSearch ? bar.currentSearch.query : ""
                onTextEdited: if (bar.currentSearch) bar.currentSearch.query = text
                color: Theme.ink
                placeholderTextColor: Theme.faint
                font: Theme.systemFont(13)
                Keys.onEscapePressed: if (bar.currentSearch) bar.currentSearch.query = ""
                background: Rectangle { implicitHeight: 30; radius: 8; color: Theme.card; border.color: searchField.activeFocus ? Theme.accent : Theme.line }
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.line }

        StackView {
            id: stack
            objectName: "libraryStack"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            initialItem: hubPage
        }
    }

    function push(page) {
        if (page) stack.push(listPage, {page: page})
    }

    Component {
        id: hubPage
        MrlHubPage {
            hub: browser.hub
            actions: root.actions
            onOpenTile: (tile) => root.push(browser.openTile(tile))
            onOpenRow: (rows, index) => root.push(browser.openRow(rows, index))
        }
    }
    Component {
        id: listPage
        MrlListPage {
            actions: root.actions
            onOpenRow: (rows, index) => root.push(browser.openRow(rows, index))
            Component.onDestruction: browser.release(page)
        }
    }
}
