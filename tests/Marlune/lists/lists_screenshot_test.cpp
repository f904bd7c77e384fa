// Every list in every look with fixture data (a playing row, a favourite, a row with art, one without,
// a very long name and a name with markup), saved as build/screenshots/<list>-<look>.png, with pixel
// checks of the playing highlight and the favourite star. Logos come from a fixture server.
#include "Marlune/lists/ChannelListModel.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/model/Theme.h"
#include "Marlune/ui/RemoteImageItem.h"

#include "FixtureServer.h"
#include "TestEnvironment.h"
#include "ViewHarness.h"

#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Links the two QML plugins into the binary, then photographs and probes the lists they provide.
// The suite draws its pictures and starts one server once; each test then builds its own window
// and model. A look is chosen before anything reads the palette, because the palette belongs to
// the whole process. After loading, a test renders until no picture is pending, and only then
// reads pixels or item state. The drag test adds mouse events between two such waits, and the
// scrolling test checks picture state instead of colours.
Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)

using namespace marlune;
using namespace Qt::StringLiterals;
using lists::ChannelListModel;
using test::FixtureServer;
using test::ViewHarness;

namespace {

// One entry drives a whole pass: the name goes into the trace and the screenshot name, the kind
// sets the model up and also decides the highlight opacity expected later.
struct ListCase {
    const char *name;
    const char *qml;
    ChannelListModel::Kind kind;
};

const ListCase kLists[] = {
    {"channel-list", "qrc:/Marlune/Lists/ChannelListView.qml", ChannelListModel::Kind::Channels},
    {"music-choice", "qrc:/Marlune/Lists/MusicChoiceView.qml", ChannelListModel::Kind::MusicChoice},
    {"radio", "qrc:/Marlune/Lists/RadioBrowserView.qml", ChannelListModel::Kind::Radio},
};
// Each string serves both as the theme name given to the view and as the look part of the
// screenshot name.
const char *const kLooks[] = {"light", "dark", "paper", "classic"};

class ListScreenshots : public test::ViewTest {
protected:
    // Runs once before the first test of the suite. The pictures are drawn here, so their size and
    // validity are known to the checks.
    static void SetUpTestSuite() {
        xdg_ = new test::TempXdgDirs;
        dir_ = new QTemporaryDir;
        QImage logo(64, 64, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is cleared before the circle is painted.
        logo.fill(Qt::transparent);
        {
            // The block ends the painter before the image is saved. The circle covers 8 to 56 of
            // 64 pixels, which leaves a transparent rim.
            QPainter p(&logo);
            p.setBrush(QColor(0x20, 0x60, 0xD0));
            p.setPen(Qt::NoPen);
            p.drawEllipse(8, 8, 48, 48);
        }
        logo.save(dir_->filePath(u"logo.png"_s));
        QImage art(120, 120, QImage::Format_RGB32);
        art.fill(QColor(0xE0, 0x90, 0x20));
        art.save(dir_->filePath(u"art.png"_s));
        // At 4 bytes a pixel this decodes to 100,000,000 bytes, while the single flat colour keeps
        // the PNG itself small.
        QImage huge(5000, 5000, QImage::Format_RGB32);
        huge.fill(Qt::darkGreen);
        huge.save(dir_->filePath(u"huge.png"_s));
        // Two paths get special answers: slow.png sends the logo after a delay, and text.png
        // succeeds with a body that cannot be decoded as an image.
        server_ = new FixtureServer(FixtureServer::recordedServerScript(),
                                    FixtureServer::recordedServerArgs(dir_->path(), R"({
                                        "/slow.png": {"file": "logo.png", "delay": 1.0},
                                        "/text.png": {"body": "not a picture"}
                                    })"));
        ASSERT_TRUE(server_->start());
    }
    static void TearDownTestSuite() {
        // The server goes first, since it serves files out of the directory deleted next.
        delete server_;
        delete dir_;
        delete xdg_;
        // The theme outlives the views, so it is put back to keep the last look from leaking into
        // suites run later in the same process.
        app::applyTheme(app::AppTheme::light);
    }

    // Rows: 0 playing (with art), 1 favourite, 2 without logo, 3 very long name, 4 markup, 5 plain.
    void fill(ChannelListModel &model, ChannelListModel::Kind kind) {
        const QString logo = server_->url(u"/logo.png"_s).toString();
        // Radio ids become "rb-1", "rb-2" and so on. The track, current channel and favourite
        // below take their keys from the channel entries, so they follow the prefix.
        const QString prefix = kind == ChannelListModel::Kind::Radio ? u"rb-"_s : QString();
        // The markup name points its image at this same server, so a name drawn as rich text would
        // leave a request in the server's log. That row has no logo of its own.
        QList<app::Channel> channels{
            {prefix + u"1"_s, u"Hits One"_s, logo, u"Pop"_s, u"http://stream/1"_s},
            {prefix + u"2"_s, u"Favourite Classics"_s, logo, u"Classical"_s, u"http://stream/2"_s},
            {prefix + u"3"_s, u"No Logo FM"_s, QString(), u"Talk"_s, u"http://stream/3"_s},
            {prefix + u"4"_s,
             u"A very long channel name that goes on and on well past the width of any list row"_s, logo,
             u"Long"_s, u"http://stream/4"_s},
            {prefix + u"5"_s,
             u"<b>Bold</b> <img src=\"%1\">"_s.arg(server_->url(u"/markup.png"_s).toString()), QString(),
             u"Markup"_s, u"http://stream/5"_s},
            {prefix + u"6"_s, u"Plain Radio"_s, logo, QString(), u"http://stream/6"_s},
        };
        model.setKind(kind);
        model.setChannels(channels);
        model.setXmStoreLoaded(true);
        app::MCTrack track{u"Song Title"_s, u"The Artist"_s, QUrl(server_->url(u"/art.png"_s))};
        model.setMcTracks({{channels[0].id, track}});
        model.setCurrentChannelId(channels[0].id);
        // The favourite is stored under the key the application computes, not under a bare id
        // written out here.
        model.setFavorites({app::channelFavoriteKey(channels[1])});
    }

    static QList<ui::RemoteImageItem *> images(QQuickItem *root) {
        return root->findChildren<ui::RemoteImageItem *>();
    }
    // Renders until no picture is loading any more.
    static bool picturesSettle(ViewHarness &view) {
        // Every poll renders a frame and then collects the pictures afresh, because rendering can
        // create or drop rows. A failed picture counts as settled; only Loading holds the wait,
        // and a timeout gives false.
        return test::waitUntil(
            [&] {
                view.grab();
                for (auto *image : images(view.root()))
                    if (image->status() == ui::RemoteImageItem::Status::Loading) return false;
                return true;
            },
            test::kEventTimeout);
    }
    // Coral pixels of the shot inside the row's star, or -1 when the row has no star.
    static int coralStarPixels(const QImage &shot, QQuickItem *row) {
        auto *star = row->findChild<QQuickItem *>(u"starArea"_s);
        // A value of its own keeps a missing star apart from a star with no coral in it, which
        // counts 0.
        if (!star) return -1;
        // Scene coordinates are used directly as pixel positions, so the shot must have one pixel
        // per scene unit and the row must lie inside it.
        const QRectF box = star->mapRectToScene(QRectF(0, 0, star->width(), star->height()));
        int coral = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x)
                if (ViewHarness::near(shot.pixelColor(x, y), app::currentPalette().coral, 12)) ++coral;
        return coral;
    }
    // Goes through the list's own itemAtIndex, which yields null for a row that has no item at the
    // moment, so callers check the result before using it.
    static QQuickItem *rowItem(QQuickItem *root, int row) {
        auto *view = root->property("listView").value<QQuickItem *>();
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        return item;
    }

    // Shared by all tests of the suite and owned by the set-up and tear-down pair above.
    static inline test::TempXdgDirs *xdg_ = nullptr;
    static inline QTemporaryDir *dir_ = nullptr;
    static inline FixtureServer *server_ = nullptr;
};

} // namespace

TEST_F(ListScreenshots, EveryListInEveryLook) {
    for (const ListCase &list : kLists) {
        for (const char *look : kLooks) {
            SCOPED_TRACE(std::string(list.name) + "-" + look);
            ViewHarness view({420, 560});
            // Must come before the tint is read below, otherwise the tint would belong to the
            // previous look.
            view.setTheme(QLatin1String(look));
            ChannelListModel model;
            fill(model, list.kind);
            const QColor tint = app::currentPalette().cyan;
            ASSERT_TRUE(view.load(QLatin1String(list.qml),
                                  {{u"model"_s, QVariant::fromValue(&model)}, {u"playingRowTint"_s, tint}}));
            view.grab();
            // Wait for every picture to settle, then for the highlight's spring and the rows' own motion.
            ASSERT_TRUE(picturesSettle(view));
            ASSERT_TRUE(view.waitStill());
            const QImage shot = view.screenshot(QLatin1String(list.name), QLatin1String(look));
            const auto &palette = app::currentPalette();

            QQuickItem *playing = rowItem(view.root(), 0);
            ASSERT_TRUE(playing);
            // Three units in from the left edge at half height, the sample hits the row's
            // background rather than its logo or text.
            const QPointF edge = playing->mapToScene(QPointF(3, playing->height() / 2));
            const QColor behindPlaying = shot.pixelColor(edge.toPoint());
            if (app::isDaylightLook()) {
                EXPECT_TRUE(ViewHarness::near(behindPlaying, palette.ground))
                    << behindPlaying.name().toStdString();
            } else if (app::currentTheme() == app::AppTheme::paper) {
                EXPECT_TRUE(ViewHarness::near(behindPlaying, palette.card))
                    << behindPlaying.name().toStdString();
            } else {
                // The channel list tints its playing row half as strongly as the other two lists,
                // so the expected colour depends on the list as well as the look.
                const double opacity = list.kind == ChannelListModel::Kind::Channels ? 0.14 : 0.28;
                EXPECT_TRUE(
                    ViewHarness::near(behindPlaying, ViewHarness::blend(palette.ground, tint, opacity)))
                    << behindPlaying.name().toStdString();
            }
            // The favourite's star is coral, the others' are not (paper and classic rows carry the star).
            if (!app::isDaylightLook()) {
                // Row 1 is the only favourite in the fixture; row 2 stands for the rest.
                for (int row : {1, 2}) {
                    QQuickItem *item = rowItem(view.root(), row);
                    ASSERT_TRUE(item);
                    const int coral = coralStarPixels(shot, item);
                    // Stops on -1, so a row without a star cannot be mistaken for one with an
                    // uncoloured star.
                    ASSERT_GE(coral, 0);
                    if (row == 1)
                        EXPECT_GT(coral, 20);
                    else
                        EXPECT_EQ(coral, 0);
                }
            }
        }
    }
    // Names are shown as text: the markup row's <img> was never fetched.
    EXPECT_FALSE(server_->requests().contains(u"GET /markup.png"_s));
    // Shows that the log does record requests in this form, which gives the absence checked above
    // its meaning.
    EXPECT_TRUE(server_->requests().contains(u"GET /logo.png"_s));
}

// The favourite row of the reorderable list dragged a row and a half down in every look: it floats on
// a card with a shadow, the row it passed has moved up into its place.
TEST_F(ListScreenshots, ChannelListRowMidDragInEveryLook) {
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        ViewHarness view({420, 560});
        view.setTheme(QLatin1String(look));
        ChannelListModel model;
        fill(model, ChannelListModel::Kind::Channels);
        // Reordering is switched on in the model here and in the view through its property at
        // load.
        model.setReorderable(true);
        ASSERT_TRUE(view.load(u"qrc:/Marlune/Lists/ChannelListView.qml"_s,
                              {{u"model"_s, QVariant::fromValue(&model)}, {u"reorderable"_s, true}}));
        view.grab();
        ASSERT_TRUE(picturesSettle(view));
        QQuickItem *favourite = rowItem(view.root(), 1);
        QQuickItem *passed = rowItem(view.root(), 2);
        ASSERT_TRUE(favourite && passed);
        // Height and top are taken before the press, since the drag moves the rows and the final
        // check needs the old position.
        const double h = favourite->height();
        const QPointF favouriteTop = favourite->mapToScene({0, 0});
        const QPoint press = favourite->mapToScene({60, h / 2}).toPoint();
        QTest::mousePress(&view.window(), Qt::LeftButton, {}, press);
        // With rows 50 high this is 70. The dragged row's centre moves from 0.5 to 1.9 row heights
        // below its old top, still within the next row's place, so just one row has to give way.
        const int distance = int(1.4 * h);
        // Small steps imitate a real drag, which must first pass a start distance. For 70 the loop
        // ends at 64, and the move after it covers the rest.
        for (int dy = 8; dy < distance; dy += 8)
            QTest::mouseMove(&view.window(), press + QPoint(0, dy));
        QTest::mouseMove(&view.window(), press + QPoint(0, distance));
        QObject *drag = view.root()->property("rowDrag").value<QObject *>();
        // A press that never turned into a drag fails here, before any pixel is compared.
        ASSERT_TRUE(drag && drag->property("dragging").toBool());
        ASSERT_TRUE(picturesSettle(view));
        ASSERT_TRUE(view.waitStill());
        const QImage shot = view.screenshot(u"channel-list-drag"_s, QLatin1String(look));
        const auto &palette = app::currentPalette();

        QQuickItem *lifted = view.find(u"liftedRow"_s);
        ASSERT_TRUE(lifted);
        EXPECT_EQ(lifted->property("channelId").toString(), model.channels()[1].id);
        const QColor card = shot.pixelColor(lifted->mapToScene({3, h / 2}).toPoint());
        EXPECT_TRUE(ViewHarness::near(card, palette.card)) << card.name().toStdString();
        // Its shadow darkens what lies just below it (nothing darkens the black ground of the dark look).
        const QColor shadow = shot.pixelColor(lifted->mapToScene({3, h + 2}).toPoint());
        if (palette.ground != QColor(Qt::black)) {
            // Only the sum of the channels has to drop, so the shadow's exact strength and colour
            // stay free.
            EXPECT_LT(shadow.red() + shadow.green() + shadow.blue(),
                      palette.ground.red() + palette.ground.green() + palette.ground.blue())
                << shadow.name().toStdString();
        }
        // The lifted copy carries the favourite's coral star (paper and classic rows draw the star).
        if (!app::isDaylightLook()) {
            EXPECT_GT(coralStarPixels(shot, lifted), 20);
        }
        // If the dragged row began at y 50 and this one at 100, this one must now be at 50, give
        // or take half a unit.
        EXPECT_NEAR(passed->mapToScene({0, 0}).y(), favouriteTop.y(), 0.5);
        QTest::mouseRelease(&view.window(), Qt::LeftButton, {}, press + QPoint(0, distance));
    }
}

// Rows whose logos are slow, missing, huge or not pictures: the list scrolls through all of them, every
// picture ends loaded or failed, and no answer lands on a row that shows another channel by then.
TEST_F(ListScreenshots, ScrollsThroughSlowMissingHugeAndBrokenLogos) {
    ViewHarness view({420, 560});
    view.setTheme(u"classic"_s);
    // Logos repeat every five rows, so row 7 gets huge.png (7 % 5 = 2). Three of the five can
    // load; missing.png and text.png must fail.
    const QStringList logos{u"/slow.png"_s, u"/missing.png"_s, u"/huge.png"_s, u"/text.png"_s,
                            u"/logo.png"_s};
    QList<app::Channel> channels;
    for (int i = 0; i < 120; ++i)
        channels.append({QString::number(i), u"Station %1"_s.arg(i),
                         server_->url(logos[i % logos.size()]).toString(), QString(), QString()});
    ChannelListModel model;
    model.setChannels(channels);
    model.setXmStoreLoaded(true);
    ASSERT_TRUE(
        view.load(u"qrc:/Marlune/Lists/ChannelListView.qml"_s, {{u"model"_s, QVariant::fromValue(&model)}}));
    auto *list = view.root()->property("listView").value<QQuickItem *>();
    // Makes 18 stops, from row 0 to row 119, with one frame each and no wait for pictures, so rows
    // can leave while their logos are still on the way. As 7 is no multiple of 5, the top row's
    // logo changes from stop to stop.
    for (int row = 0; row < channels.size(); row += 7) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row),
                                  Q_ARG(int, 1 /* ListView.Beginning */));
        view.grab();
    }
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(test::waitUntil(
        [&] {
            view.grab();
            for (auto *image : images(view.root()))
                if (image->status() == ui::RemoteImageItem::Status::Loading) return false;
            return true;
        },
        test::kEventTimeout));
    // Each picture is judged by the address it holds now. One that holds missing.png or text.png
    // and still has an image would be showing another row's answer.
    for (auto *image : images(view.root())) {
        const bool good = image->url().endsWith(u"/logo.png"_s) || image->url().endsWith(u"/slow.png"_s) ||
                          image->url().endsWith(u"/huge.png"_s);
        EXPECT_EQ(image->hasImage(), good) << image->url().toStdString();
    }
    // Ids equal row numbers, so the last of the 120 rows must report "119" after all the jumps.
    QQuickItem *last = rowItem(view.root(), int(channels.size()) - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->property("channelId").toString(), u"119"_s);
}
