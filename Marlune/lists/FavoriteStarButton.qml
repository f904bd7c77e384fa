import QtQuick
import Marlune.Ui
import Marlune.Lists

// The favourite star at the end of a row: pulses at once, reports the toggle 0.18 s later. In a list,
// `deferred` is the list's own DeferredToggle and `channelId` the row's channel, so a row item
// recycled meanwhile cannot toggle another channel; alone, the button emits toggle() itself.
Item {
    id: root
    property bool isFavorite: false
    property string channelId
    property DeferredToggle deferred: null
    property real starScale: 1.0
    signal toggle()

    implicitWidth: 36
    implicitHeight: 36
    Accessible.role: Accessible.Button
    Accessible.name: isFavorite ? qsTr("Remove from Favorites") : qsTr("Add to Favorites")
    Accessible.onPressAction: tap()

    function tap() {
        grow.restart();
        const target = deferred ? deferred : own;
        target.schedule(channelId);
        settle.restart();
    }

    DeferredToggle { id: own; onFire: root.toggle() }

    SymbolIcon {
        visible: !Theme.isPaper
        anchors.centerIn: parent
        size: 18
        symbol: root.isFavorite ? "star.fill" : "star"
        color: root.isFavorite ? Theme.coral : Theme.faint
        scale: root.starScale
    }
    PaperIcon {
        visible: Theme.isPaper
        anchors.centerIn: parent
        width: 22
        height: 22
        glyph: root.isFavorite ? "starFill" : "star"
        color: root.isFavorite ? Theme.coral : Theme.line
        scale: root.starScale
    }
    SpringNumberAnimation { id: grow; target: root; property: "starScale"; to: 1.4; response: 0.22; damping: 0.5 }
    SpringNumberAnimation { id: shrink; target: root; property: "starScale"; to: 1.0; response: 0.31; damping: 0.7 }
    Timer { id: settle; interval: 180; onTriggered: { grow.stop(); shrink.restart() } }
    MouseArea { objectName: "starArea"; anchors.fill: parent; onClicked: root.tap() }
}
