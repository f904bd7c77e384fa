import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The update checker's offer as an alert over the window; made when there is an offer.
Dialog {
    id: alert
    required property QtObject updates
    objectName: "updateAlert"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    visible: alert.updates.hasOffer
    title: alert.updates.alertTitle
    closePolicy: Popup.NoAutoClose
    contentItem: Text {
        text: alert.updates.alertMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.ink
        font: Theme.themedFont("body")
    }
    footer: DialogButtonBox {
        Button { text: "Download"; onClicked: alert.updates.download() }
        Button { text: "Skip This Version"; onClicked: alert.updates.skipThisVersion() }
        Button { text: "Later"; onClicked: alert.updates.later() }
    }
}
