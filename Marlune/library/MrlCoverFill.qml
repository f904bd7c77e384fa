import QtQuick
import Marlune.Ui
import Marlune.Library

// One collage cell: the first of its candidates that loads, scaled to fill; clear when none does.
Item {
    id: root
    property var candidates: []
    clip: true

    MrlCoverCandidates { id: cursor; candidates: root.candidates }
    RemoteImage {
        id: image
        anchors.fill: parent
        url: cursor.current
        policy: RemoteImage.KeepUntilLoaded
        fillMode: RemoteImage.Fill
        onStatusChanged: if (status === RemoteImage.Failed) cursor.failed(url)
    }
}
