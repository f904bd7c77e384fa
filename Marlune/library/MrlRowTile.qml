import QtQuick

// The 44 pt tile a library row begins with: a cover or a glyph tile, as the row's model says.
Item {
    id: root
    property bool isCover: false
    property string url
    property string glyph
    property bool circle: false
    width: 44
    height: 44

    MrlCoverTile { visible: root.isCover; url: root.isCover ? root.url : ""; glyph: root.glyph }
    MrlGlyphTile { visible: !root.isCover; symbol: root.glyph; circle: root.circle }
}
