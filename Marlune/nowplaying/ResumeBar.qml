import QtQuick
import Marlune.Ui
import Marlune.Lists
import Marlune.Nowplaying

// The bar offering to play the last channel again when nothing is current; a click anywhere resumes.
// In the paper look the paper resume bar draws it, with the same channel.
Item {
    id: root
    property string channelId
    property string name
    property string logo
    signal resume()

    // Colours on the near-black bar (see NowPlayingRules.barColors).
    readonly property var barColors: NowPlayingRules.barColors(Theme.isLight)
    readonly property color ink: Theme.isLight ? barColors.ink : Theme.ink
    readonly property color dim: Theme.isLight ? barColors.dim : Theme.dim
    readonly property color faint: Theme.isLight ? barColors.faint : Theme.faint
    readonly property color card: Theme.isLight ? barColors.card : Theme.card
    readonly property color line: Theme.isLight ? barColors.line : Theme.line
    readonly property string displayName: NowPlayingRules.channelDisplayName(name)
    implicitHeight: Theme.isPaper ? paperLoader.implicitHeight : 60
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Resume ") + displayName
    Accessible.onPressAction: resume()
    activeFocusOnTab: true
    Keys.onSpacePressed: resume()
    Keys.onReturnPressed: resume()
    Keys.onEnterPressed: resume()
    FocusRing {}

    Loader {
        id: paperLoader
        anchors.fill: parent
        active: Theme.isPaper
        sourceComponent: PaperResumeBar {
            channelId: root.channelId
            displayName: root.displayName
            logo: root.logo
            onResume: root.resume()
        }
    }

    Item {
        anchors.fill: parent
        visible: !Theme.isPaper
        clip: true
        Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.92) }
        MouseArea { anchors.fill: parent; onClicked: root.resume() }
        ChannelLogoView {
            id: logo
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            url: root.logo
            size: 44
        }
        Column {
            anchors.left: logo.right
            anchors.leftMargin: 12
            anchors.right: play.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text { text: qsTr("Resume"); font: Theme.themedFont("caption"); color: root.faint }
            Text {
                objectName: "resumeName"
                width: parent.width
                text: root.displayName
                textFormat: Text.PlainText
                font: Theme.themedFont("callout", "semibold")
                color: root.ink
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Item {
            id: play
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            SymbolIcon { anchors.centerIn: parent; symbol: "play.fill"; size: 20; color: root.ink }
        }
        Rectangle { width: parent.width; height: 1; color: root.line }
    }
}
