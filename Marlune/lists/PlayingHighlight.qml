import QtQuick
import Marlune.Ui

// The fill behind the playing row of a list in the paper and classic looks (Daylight rows show their
// own playing state). One item per list that glides to the new row on a spring.
Rectangle {
    id: root
    property ListView view
    property int row: -1
    property color fill
    property real fillOpacity: 1
    parent: view ? view.contentItem : null
    z: -1
    visible: row >= 0 && !Theme.isDaylightLook
    width: view ? view.width : 0
    height: view ? view.rowHeight : 0
    y: Math.max(row, 0) * height
    color: Qt.rgba(fill.r, fill.g, fill.b, fill.a * fillOpacity)
    Behavior on y { SpringNumberAnimation { response: 0.4; damping: 0.62 } }
}
