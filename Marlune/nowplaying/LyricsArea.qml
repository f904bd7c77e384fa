import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Nowplaying

// The lyrics of the song in the sheet: a spinner while they are looked up, the text with a line naming
// its source, or "No lyrics available". The text scrolls, and lines fade out over the first and last
// 8 % of the height.
Item {
    id: root
    required property NowPlayingSheetPresenter presenter
    readonly property bool daylight: Theme.isDaylightLook
    readonly property color textColor: daylight ? Qt.rgba(1, 1, 1, 0.88) : Theme.dim
    readonly property color quietColor: daylight ? Qt.rgba(1, 1, 1, 0.55) : Theme.faint
    readonly property string shown: presenter.lyricsState

    BusyIndicator {
        objectName: "lyricsSpinner"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        visible: root.shown === "loading"
        running: visible
        palette.dark: root.textColor
    }
    Text {
        objectName: "noLyrics"
        y: 24
        width: parent.width
        visible: root.shown === "empty"
        text: qsTr("No lyrics available")
        font: Theme.themedFont("footnote")
        color: root.quietColor
    }
    ListView {
        id: lines
        objectName: "lyricsText"
        anchors.fill: parent
        visible: root.shown === "text"
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: visible ? root.presenter.lyricsText.split("\n") : []
        header: Item { width: 1; height: 4 }
        delegate: Text {
            required property string modelData
            width: ListView.view.width
            text: modelData.length > 0 ? modelData : " "
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: root.daylight ? Theme.systemFont(20, "semibold") : Theme.themedFont("callout")
            color: root.textColor
            // Fade over the first and last 8 % of the area.
            readonly property real centre: y - lines.contentY + height / 2
            readonly property real edge: 0.08 * lines.height
            opacity: edge <= 0 ? 1 : Math.max(0, Math.min(1, centre / edge, (lines.height - centre) / edge))
        }
        footer: Item {
            width: ListView.view.width
            height: credit.visible ? credit.implicitHeight : 0
            Text {
                id: credit
                objectName: "lyricsCredit"
                width: parent.width
                topPadding: 12
                bottomPadding: 4
                visible: root.presenter.lyricsCredit.length > 0
                text: root.presenter.lyricsCredit
                font: Theme.themedFont("caption2")
                color: root.quietColor
            }
        }
    }
}
