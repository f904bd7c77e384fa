import QtQuick
import Marlune.Ui
import Marlune.Lists

// The standard row of the classic look: logo, name and subtitle (or shimmer), the playing bars, the star.
// `listStyle` true is the channel list's row (its own fonts and 14 / 13 margins); false the Music
// Choice and radio rows (the look's body and footnote fonts, 4-point margins).
Item {
    id: root
    property string logoURL
    property string title
    property var subtitle
    property bool shimmer: false
    property bool isPlaying: false
    property bool isFavorite: false
    property bool listStyle: true
    property string channelId
    property DeferredToggle deferred: null
    signal toggleFavorite()

    readonly property bool hasSubtitle: subtitle !== undefined && subtitle !== null && subtitle !== ""
    readonly property real hMargin: listStyle ? 14 : 16
    implicitHeight: 56 + (listStyle ? 26 : 8 + 12)

    ChannelLogoView {
        id: logo
        x: root.hMargin
        anchors.verticalCenter: parent.verticalCenter
        url: root.logoURL
        size: 56
    }
    Column {
        anchors.left: logo.right
        anchors.leftMargin: 14
        anchors.right: bars.visible ? bars.left : star.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            objectName: "titleText"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            font.pointSize: root.listStyle ? 14.5 * 0.75 : Theme.themedFont("body", "medium").pointSize
            font.family: root.listStyle ? Theme.systemFont(14.5).family : Theme.themedFont("body", "medium").family
            font.weight: Font.Medium
            font.letterSpacing: root.listStyle ? -0.145 : 0
            color: Theme.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            visible: root.hasSubtitle
            text: root.hasSubtitle ? root.subtitle : ""
            textFormat: Text.PlainText
            font: root.listStyle ? Theme.systemFont(12.5) : Theme.themedFont("footnote")
            color: Theme.dim
            elide: Text.ElideRight
            maximumLineCount: 1
            opacity: visible ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
        }
        Item {
            visible: root.shimmer
            width: 160
            height: 12
            ShimmerLine { y: 2; width: 160; height: 10 }
        }
    }
    EqualizerIndicator {
        id: bars
        visible: root.isPlaying
        anchors.right: star.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.cyan
        barCount: 3
        baseHeights: [0.4, 0.9, 0.55]
        phaseOffsets: [0, 0.22, 0.44]
    }
    FavoriteStarButton {
        id: star
        anchors.right: parent.right
        anchors.rightMargin: root.hMargin - 6
        anchors.verticalCenter: parent.verticalCenter
        isFavorite: root.isFavorite
        channelId: root.channelId
        deferred: root.deferred
        onToggle: root.toggleFavorite()
    }
}
