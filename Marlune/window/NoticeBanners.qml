import QtQuick
import Marlune.Ui
import Marlune.Window

// The notices over the top of the window: player error (red), speaker error (orange), friend notice
// (blue), settings files (grey), top to bottom. A click on a banner dismisses that notice only.
Column {
    id: root
    property var playerError     // text, or undefined for none
    property var speakerError
    property var friendNotice
    property var settingsNotice
    signal dismiss(string source)

    spacing: 8
    readonly property var banners: WindowRules.noticeBanners(playerError, speakerError, friendNotice, settingsNotice)

    Repeater {
        model: root.banners
        delegate: Rectangle {
            id: banner
            required property var modelData
            objectName: "banner-" + modelData.source
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(natural.implicitWidth, root.width - 32) + 32
            height: text.implicitHeight + 20
            radius: 10
            color: modelData.source === "player" ? Qt.rgba(1, 0.231, 0.188, 0.9)
                 : modelData.source === "speaker" ? Qt.rgba(1, 0.584, 0, 0.9)
                 : modelData.source === "settings" ? Qt.rgba(0.282, 0.282, 0.29, 0.9)
                 : Qt.rgba(0, 0.478, 1, 0.9)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: modelData.text
            // The text's width on one line per paragraph: the wrapped text's own implicit width follows
            // its width, which would make a binding loop.
            Text {
                id: natural
                visible: false
                text: banner.modelData.text
                textFormat: Text.PlainText
                font: text.font
            }
            Text {
                id: text
                objectName: "bannerText"
                x: 16
                y: 10
                width: banner.width - 32
                text: banner.modelData.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.themedFont("callout")
                color: "white"
            }
            MouseArea { anchors.fill: parent; onClicked: root.dismiss(banner.modelData.source) }
            // Moves in from the top edge while it fades in.
            NumberAnimation on opacity { from: 0; to: 1; duration: 250; easing.type: Easing.InOutQuad }
            transform: Translate {
                NumberAnimation on y { from: -20; to: 0; duration: 250; easing.type: Easing.InOutQuad }
            }
        }
    }
}
