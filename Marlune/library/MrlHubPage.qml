import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Library

// The library hub: six tiles over cover collages, or the song search's results while it has a
// query. Its art and counts load each time it is shown (when missing).
Rectangle {
    id: root
    property var hub: null
    property var actions: null
    signal openTile(int tile)
    signal openRow(var rows, int index)
    color: Theme.ground

    // Shown again when a page above it is closed, or when the library tab comes back.
    Component.onCompleted: if (hub && visible) hub.shown()
    onHubChanged: if (hub && visible) hub.shown()
    onVisibleChanged: if (hub && visible) hub.shown()
    StackView.onActivating: if (hub) hub.shown()

    Flickable {
        id: flick
        objectName: "hubGrid"
        anchors.fill: parent
        visible: !(root.hub && root.hub.showsResults)
        contentHeight: grid.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}
        GridLayout {
            id: grid
            // Whole-pixel columns, so the tiles' edges fall on pixels.
            x: Math.round((flick.width - width) / 2)
            y: 16
            width: 2 * Math.floor((Math.min(760, flick.width - 32) - columnSpacing) / 2) + columnSpacing
            columns: 2
            columnSpacing: 14
            rowSpacing: 14
            Repeater {
                model: root.hub ? root.hub.tiles : null
                MrlHubTileView {
                    required property var model
                    objectName: "hubTile" + model.tile
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 10
                    title: model.title
                    subtitle: model.subtitle
                    symbol: model.symbol
                    tint: model.tint
                    art: model.art
                    accessibleLabel: model.accessibleLabel
                    onClicked: root.openTile(model.tile)
                }
            }
        }
    }
    MrlRowsList {
        objectName: "hubSearchRows"
        anchors.fill: parent
        visible: root.hub ? root.hub.showsResults : false
        rows: root.hub ? root.hub.search.rows : null
        isLoading: root.hub ? root.hub.search.isLoading : false
        hasError: root.hub ? root.hub.search.hasError : false
        error: root.hub ? root.hub.search.error : ""
        isSearching: true
        resultsTitle: root.hub ? root.hub.search.resultsTitle : ""
        actions: root.actions
        onOpenRow: (index) => root.openRow(root.hub.search.rows, index)
    }
}
