import QtQuick
import Marlune.Ui
import Marlune.Nowplaying

// Artwork that changes only when the new picture has fully loaded, then cross-fades over 0.35 s; a
// failed or missing address keeps the last picture (or nothing). With `blurRadius` above 0 the picture is
// a blurred copy. It fills its frame, keeping its aspect ratio.
Item {
    id: root
    property string url
    property real blurRadius: 0
    property real radius: 0
    // Which of the two layers shows the current picture.
    property int front: 0
    // A picture has loaded (it is never cleared afterwards).
    property bool hasPicture: false

    Repeater {
        id: layers
        model: 2
        onItemAdded: root.want()
        delegate: Loader {
            id: slot
            required property int index
            readonly property bool isFront: index === root.front
            // The back layer loads the wanted address; the front keeps what it shows.
            property string address: ""
            readonly property bool loaded: item !== null && item.shown
            anchors.fill: parent
            opacity: isFront ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
            sourceComponent: root.blurRadius > 0 ? blurred : plain
            Component {
                id: plain
                RemoteImage {
                    readonly property bool shown: hasImage
                    url: slot.address
                    policy: RemoteImage.ClearOnChange
                    fillMode: RemoteImage.Fill
                    radius: root.radius
                    onStatusChanged: if (status === RemoteImage.Ready) root.arrived(slot.index)
                }
            }
            Component {
                id: blurred
                BlurredImage {
                    readonly property bool shown: ready
                    url: slot.address
                    blurRadius: root.blurRadius
                    onReadyChanged: if (ready) root.arrived(slot.index)
                }
            }
        }
    }

    function want() {
        const back = layers.itemAt(1 - front), current = layers.itemAt(front)
        if (!back || !current) return
        if (url === current.address && current.loaded) return
        if (url === back.address && back.loaded) { front = 1 - front; hasPicture = true; return }
        back.address = url
    }
    function arrived(index) {
        const arriving = layers.itemAt(index)
        if (index !== front && arriving.address === url) {
            front = index
            hasPicture = true
        }
    }
    onUrlChanged: want()
    Component.onCompleted: want()
}
