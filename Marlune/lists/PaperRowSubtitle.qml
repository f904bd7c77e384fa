import QtQuick
import Marlune.Ui

Text {
    textFormat: Text.PlainText
    font: Theme.paperSans(13, "regular")
    color: Theme.dim
    elide: Text.ElideRight
    maximumLineCount: 1
}
