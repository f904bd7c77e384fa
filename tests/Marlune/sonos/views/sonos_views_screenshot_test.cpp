// The speaker picker and the rooms volume sheet in every look, saved as
// build/screenshots/sonos-<view>-<look>.png, with pixel checks of what each must show.
#include "Marlune/model/Theme.h"

#include "SonosViewRig.h"
#include "TestEnvironment.h"
#include "ViewHarness.h"

#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Loads the picker sheet and the rooms volume button with its sheet in each look, then checks item
// properties and counts coloured pixels in the saved picture. Each pass puts a fresh rig into a
// state, loads the view, waits for the wanted items and for the picture to settle, and measures
// after that. Items are found by object name, and their scene rectangles are used directly as
// pixel areas of the picture.
Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_SonosPlugin)

using namespace marlune;
using namespace Qt::StringLiterals;
using test::ViewHarness;

namespace {

// These names go to setTheme and into the screenshot names. The picker test also compares with
// "paper" by name, so renaming that look here means changing the check there.
const char *const kLooks[] = {"light", "dark", "paper", "classic"};

// Counts pixels of `shot` inside `area` near `colour`.
int pixelsNear(const QImage &shot, const QRect &area, const QColor &colour, int tolerance = 10) {
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=.
    // With < the last line of pixels would be missed.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += ViewHarness::near(shot.pixelColor(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

// Pixels of the red the sheets draw errors and Stop in (light or dark variant).
int redPixels(const QImage &shot, const QRect &area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // A mix of red with a light ground fails the green and blue limits: (200, 60, 60)
            // counts, (200, 120, 120) does not. Callers therefore ask for a handful of pixels, not
            // for a filled area.
            count += c.red() > 180 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
        }
    return count;
}

// An item by object name among the visual descendants (delegates and popups included).
QQuickItem *findItem(QQuickItem *item, const QString &name) {
    // Lets callers pass a content item that may still be null, as the wait for the volume sheet
    // does.
    if (!item) return nullptr;
    // The first match in depth-first order wins. Rows reuse names such as "number" and "slider",
    // so a search for those has to start at the row and not at the root.
    if (item->objectName() == name) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
}

QRect sceneRect(QQuickItem *item) {
    // toAlignedRect() rounds outwards, so an item at a fractional position keeps its edge pixels:
    // a left edge of 10.4 becomes 10.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

class SonosScreenshots : public test::ViewTest {
protected:
    // Puts the system appearance back to light after the suite, so that later tests in the same
    // process do not depend on the look that ran last.
    static void TearDownTestSuite() { app::setSystemAppearanceDark(false); }
};

TEST_F(SonosScreenshots, PickerWithAPlayingGroupInEveryLook) {
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        // Declared before the view, so it is destroyed after it: the view is handed a pointer to
        // this rig's manager and must not outlive it.
        test::SonosViewRig rig;
        rig.setGroupedWith(u"Den"_s, {u"Attic"_s, u"Porch"_s});
        rig.setRooms();
        rig.playOn({u"Kitchen"_s, u"Bath"_s});

        ViewHarness view({420, 520});
        view.setTheme(QString::fromLatin1(look));
        ASSERT_TRUE(view.load(u"qrc:/Marlune/Sonos/SonosPickerSheet.qml"_s,
                              {{u"sonosManager"_s, QVariant::fromValue(rig.managerObject())},
                               {u"channel"_s, rig.channelItem()}}));
        rig.setRooms(); // the picker's own discovery lists the rooms again
        // The rows come from the discovery's answer, so the test waits until both exist. The
        // assertion ends the test if they do not appear.
        ASSERT_TRUE(test::waitUntil([&] {
            view.grab();
            return findItem(view.root(), u"room-RINCON_B"_s) && findItem(view.root(), u"room-RINCON_D"_s);
        }));
        // A picture taken during an animation would hold blended colours and shifted rows, and the
        // counts below would vary from run to run.
        ASSERT_TRUE(view.waitStill());
        const QImage shot = view.screenshot(u"sonos-picker"_s, QString::fromLatin1(look));
        // Read after setTheme, so the colours compared are those of the look being drawn.
        const auto &palette = app::currentPalette();

        QQuickItem *bath = findItem(view.root(), u"room-RINCON_B"_s);
        QQuickItem *den = findItem(view.root(), u"room-RINCON_D"_s);
        ASSERT_TRUE(bath && den);
        // Ticked rooms draw the accent tick, the unticked one none.
        EXPECT_GT(pixelsNear(shot, sceneRect(bath), palette.accent), 20);
        // Moving the left edge by the width less 50 leaves a strip of about 50 pixels at the row's
        // right end, where the tick would be. For a row 380 wide the edge moves by 330.
        const QRect denTick = sceneRect(den).adjusted(sceneRect(den).width() - 50, 0, 0, 0);
        EXPECT_EQ(pixelsNear(shot, denTick, palette.accent), 0);
        EXPECT_EQ(findItem(den, u"subtitle"_s)->property("text").toString(), u"With Attic, Porch"_s);
        // Nothing in the test ticks a room, so this title also shows that the picker opens with
        // the playing rooms, Kitchen and Bath, already ticked.
        EXPECT_EQ(view.find(u"playTitle"_s)->property("text").toString(), u"Playing on Kitchen + 1"_s);

        // Paper rows sit on the card colour; the other looks draw rows on the sheet itself.
        const QRect row = sceneRect(bath);
        const QColor behindRow = shot.pixelColor(row.left() + 4, row.top() + 3);
        // The second half of the negative check matters for a look whose card and ground colours
        // are equal: there the sampled pixel cannot tell the two apart, so the check passes.
        if (QString::fromLatin1(look) == u"paper")
            EXPECT_TRUE(ViewHarness::near(behindRow, palette.card, 3)) << behindRow.name().toStdString();
        else
            EXPECT_FALSE(ViewHarness::near(behindRow, palette.card, 1) && palette.card != palette.ground)
                << behindRow.name().toStdString();
    }
}

TEST_F(SonosScreenshots, PickerSearchingWithAnErrorInEveryLook) {
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        // The rooms are not set in this test, so the picker finds none to list and keeps searching
        // while the refused play adds its error.
        test::SonosViewRig rig;
        ViewHarness view({420, 520});
        view.setTheme(QString::fromLatin1(look));
        ASSERT_TRUE(view.load(u"qrc:/Marlune/Sonos/SonosPickerSheet.qml"_s,
                              {{u"sonosManager"_s, QVariant::fromValue(rig.managerObject())},
                               {u"channel"_s, rig.channelItem()}}));
        {
            // The inner block ends the catcher right after the refused play, so it does not cover
            // warnings from the rest of the test.
            test::WarningCatcher expected; // the manager logs the refused play
            rig.playRefused({u"Kitchen"_s});
        }
        ASSERT_TRUE(rig.manager().errorText().startsWith(u"Sonos: "_s))
            << rig.manager().errorText().toStdString();
        ASSERT_TRUE(test::waitUntil([&] {
            view.grab();
            return view.find(u"error"_s)->isVisible();
        }));
        ASSERT_TRUE(view.waitStill());
        const QImage shot = view.screenshot(u"sonos-picker-searching"_s, QString::fromLatin1(look));
        EXPECT_TRUE(view.find(u"searching"_s)->isVisible());
        // "Looking for speakers…" turns a spinner that is drawn: its arc shows in the dim colour.
        EXPECT_GT(
            pixelsNear(shot, sceneRect(view.find(u"searchingSpinner"_s)), app::currentPalette().dim, 24), 10);
        EXPECT_FALSE(view.find(u"rooms"_s)->isVisible());
        QQuickItem *error = view.find(u"error"_s);
        ASSERT_TRUE(error->isVisible());
        EXPECT_GT(redPixels(shot, sceneRect(error)), 10);
        EXPECT_FALSE(view.find(u"leadingButton"_s)->isEnabled()) << "Refresh waits for the running search";
    }
}

TEST_F(SonosScreenshots, RoomsVolumeSheetInEveryLook) {
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        test::SonosViewRig rig;
        rig.setRooms();
        rig.playOn({u"Kitchen"_s, u"Bath"_s, u"Den"_s});

        ViewHarness view({460, 520});
        view.setTheme(QString::fromLatin1(look));
        // The rectangle carries the manager as a property that the button reads through its
        // parent, and it paints the look's ground behind the button.
        ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Marlune.Ui
import Marlune.Sonos
Rectangle {
    property QtObject manager
    color: Theme.ground
    SonosRoomsVolumeButton { objectName: "button"; x: 12; y: 12; sonosManager: parent.manager }
})",
                                  {{u"manager"_s, QVariant::fromValue(rig.managerObject())}}));
        QQuickItem *button = view.find(u"button"_s);
        ASSERT_TRUE(button && button->isVisible());
        // The sheet is reached through the button's property, and its rows through contentItem
        // below, because a popup's content is not a visual child of the item that owns it.
        auto *sheet = button->property("sheet").value<QObject *>();
        ASSERT_TRUE(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        // The sheet reads the speakers once it shows; then the room volumes are set as the test wants.
        rig.answerAll();
        // Set after answerAll(), so that the answers to the sheet's own reading do not replace it.
        // The half is deliberate: the row for all rooms must show 43.
        rig.manager().setPublishedVolume(42.5);
        // Den plays too but is left out here. Its row must still be listed, with 0.
        rig.manager().setRoomVolumes({{u"RINCON_K"_s, 80}, {u"RINCON_B"_s, 25}});
        // A popup's opened turns true once its enter transition is over, so this waits for the
        // sheet at its final place as well as for Den's row.
        ASSERT_TRUE(test::waitUntil([&] {
            view.grab();
            auto *content = sheet->property("contentItem").value<QQuickItem *>();
            return sheet->property("opened").toBool() && findItem(content, u"room-RINCON_D"_s);
        }));
        ASSERT_TRUE(view.waitStill());
        const QImage shot = view.screenshot(u"sonos-rooms-volume"_s, QString::fromLatin1(look));

        auto *content = sheet->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(content);
        QQuickItem *all = findItem(content, u"allRooms"_s);
        ASSERT_TRUE(all);
        EXPECT_EQ(findItem(all, u"number"_s)->property("text").toString(), u"43"_s);
        QQuickItem *den = findItem(content, u"room-RINCON_D"_s);
        ASSERT_TRUE(den);
        EXPECT_EQ(findItem(den, u"number"_s)->property("text").toString(), u"0"_s)
            << "a room the speakers have not reported shows 0";

        // Kitchen's fill reaches past the middle of its track; Den (0) shows no fill beyond the thumb.
        const auto &palette = app::currentPalette();
        QQuickItem *kitchen = findItem(content, u"room-RINCON_K"_s);
        QQuickItem *kitchenSlider = findItem(kitchen, u"slider"_s);
        QQuickItem *denSlider = findItem(den, u"slider"_s);
        const QRect k = sceneRect(kitchenSlider);
        const QRect d = sceneRect(denSlider);
        // The strip runs from the middle of the track to three quarters of it. Kitchen at 80 has
        // filled that part, while Den at 0 has its thumb at the far left, so neither thumb decides
        // the count.
        EXPECT_GT(pixelsNear(shot, QRect(k.center().x(), k.top(), k.width() / 4, k.height()), palette.accent),
                  10);
        EXPECT_EQ(pixelsNear(shot, QRect(d.center().x(), d.top(), d.width() / 4, d.height()), palette.accent),
                  0);
        // Closes the sheet while its button, view and manager still exist; they are destroyed when
        // this pass ends.
        QMetaObject::invokeMethod(sheet, "close");
    }
}

} // namespace
