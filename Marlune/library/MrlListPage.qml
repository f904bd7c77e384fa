import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Library

// One library page: its rows (paging on near the end of an album list) or, while its search has
// a query, the search's results. Loads when first shown; the page reloads itself when the server
// changes.
Rectangle {
    id: root
    property var page: null
    property var actions: null
    signal openRow(var rows, int index)
    readonly property bool searching: page ? page.search.isActive : false
    color: Theme.ground

    Component.onCompleted: if (page) page.load()
    // A page opened from a row takes the keyboard, so the arrow keys go on in the new list.
    StackView.onActivated: (searching ? searchRows : pageRows).forceActiveFocus()

    MrlRowsList {
        id: pageRows
        objectName: "pageRows"
        anchors.fill: parent
        visible: !root.searching
        rows: root.page ? root.page.rows : null
        isLoading: root.page ? root.page.isLoading : false
        hasError: root.page ? root.page.hasError : false
        error: root.page ? root.page.error : ""
        canLoadMore: root.page ? root.page.canLoadMore : false
        actions: root.actions
        onAlbumRowShown: (index) => root.page.rowShown(index)
        onOpenRow: (index) => root.openRow(root.page.rows, index)
    }
    MrlRowsList {
        id: searchRows
        objectName: "searchRows"
        anchors.fill: parent
        visible: root.searching
        rows: root.page ? root.page.search.rows : null
        isLoading: root.page ? root.page.search.isLoading : false
        hasError: root.page ? root.page.search.hasError : false
        error: root.page ? root.page.search.error : ""
        isSearching: true
        resultsTitle: root.page ? root.page.search.resultsTitle : ""
        actions: root.actions
        onOpenRow: (index) => root.openRow(root.page.search.rows, index)
    }
}
