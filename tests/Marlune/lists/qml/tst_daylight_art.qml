import QtQuick
import QtTest
import Marlune.Ui
import Marlune.Lists

// The Daylight art as a recycled row's art changes its addresses: the layers follow what loaded, and
// no address change feeds back into the rule that chose it (QML would report a binding loop, which
// fails the run).
Item {
    id: window
    width: 200
    height: 200
    Component { id: artComponent; DaylightArt { size: 64 } }

    TestCase {
        name: "DaylightArt"
        when: windowShown

        function glyphShown(art) {
            for (let i = 0; i < art.children.length; ++i)
                if (art.children[i].symbol === "radio") return art.children[i].visible
            return false
        }

        function test_addressesChangeWithoutFeedingBackIntoTheLayers() {
            // Nothing listens on port 9: every load fails at once.
            const art = createTemporaryObject(artComponent, window, { coverURL: "http://127.0.0.1:9/logo.png" })
            tryVerify(() => glyphShown(art), 10000, "a logo that fails to load leaves the radio glyph")
            art.coverIsAlbumArt = true
            art.badgeURL = "http://127.0.0.1:9/badge.png"
            art.coverURL = "http://127.0.0.1:9/cover.png"
            compare(art.addresses.albumAddress, "http://127.0.0.1:9/cover.png")
            compare(art.addresses.logoAddress, "http://127.0.0.1:9/badge.png")
            tryVerify(() => glyphShown(art), 10000)
            verify(!art.layers.showBadge, "no badge without a loaded cover")
            art.coverURL = undefined
            art.coverIsAlbumArt = false
            compare(art.addresses.logoAddress, "")
            verify(glyphShown(art), "no logo: the glyph")
            art.coverURL = ""
            verify(!glyphShown(art), "an empty logo address loads nothing and shows no glyph")
            art.coverURL = "http://127.0.0.1:9/other.png"
            tryVerify(() => glyphShown(art), 10000)
        }
    }
}
