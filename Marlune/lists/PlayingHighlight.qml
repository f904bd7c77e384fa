import QtQuick
import Marlune.Ui

// The fill behind the playing row of a list in the paper and classic looks (Daylight rows show their
// own playing state). One item per list that glides to the new row on a spring. While a row is
// dragged it steps aside with the rows by `shift` rows, and hides while its own row is `lifted`.
Rectangle {
    id: root
    property ListView view
    property int row: -1
    property color fill
    property real fillOpacity: 1
    property int shift: 0
    property bool shiftAnimated: true
    property bool lifted: false
    parent: view ? view.contentItem : null
    z: -1
    visible: row >= 0 && !Theme.isDaylightLook && !lifted
    width: view ? view.width : 0
    height: view ? view.rowHeight : 0
    y: Math.max(row, 0) * height
    color: Qt.rgba(fill.r, fill.g, fill.b, fill.a * fillOpacity)
    Behavior on y { SpringNumberAnimation { response: 0.4; damping: 0.62 } }
    transform: Translate {
        y: root.shift * root.height
        Behavior on y { enabled: root.shiftAnimated; NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
    }
}
