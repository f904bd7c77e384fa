import QtQuick
import Marlune.Ui

// A channel logo fitted into all the space it is given; nothing until it loads, the old logo until a new one does.
RemoteImage {
    policy: RemoteImage.KeepUntilLoaded
    fillMode: RemoteImage.Fit
}
