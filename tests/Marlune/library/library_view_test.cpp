// The library views rendered offscreen: song and album rows, the hub and the set-up prompt in every
// look (build/screenshots/library-*-<look>.png) with pixel checks of what the state shows (the
// current song's shade and accent title, the favourite star, loaded covers, the tiles' shade); and
// what a user does with them: a click on a song plays its list from there, the context menu's Play
// Next hands over only that song, album rows scrolled near the end ask for the next page, and a hub
// tile opens its page under a back button.
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/library/MrlActions.h"
#include "Marlune/library/MrlListPageModel.h"
#include "Marlune/library/MrlRowsModel.h"
#include "Marlune/model/Theme.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/ui/RemoteImageItem.h"

#include "FixtureServer.h"
#include "NamedItem.h"
#include "SubsonicReply.h"
#include "TestEnvironment.h"
#include "ViewHarness.h"

#include <QImage>
#include <QPainter>
#include <QQuickItem>

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_LibraryPlugin)

using namespace marlune;
using namespace marlune::app;
using namespace Qt::StringLiterals;
using test::FixtureServer;
using test::subsonicEnvelope;
using test::ViewHarness;

namespace {

const char *const kLooks[] = {"light", "dark", "paper", "classic"};
const QColor kCoverColour(0xE0, 0x90, 0x20);

class LibraryViews : public test::ViewTest {
protected:
    static void SetUpTestSuite() {
        xdg_ = new test::TempXdgDirs;
        dir_ = new QTemporaryDir;
        QImage cover(120, 120, QImage::Format_RGB32);
        cover.fill(kCoverColour);
        cover.save(dir_->filePath(u"cover.png"_s));
        // The hub's covers: four colours in quarters, so a collage cell shows where it was cut.
        QImage quarters(120, 120, QImage::Format_RGB32);
        {
            QPainter p(&quarters);
            p.fillRect(0, 0, 60, 60, QColor(0xC0, 0x40, 0x40));
            p.fillRect(60, 0, 60, 60, QColor(0x40, 0x90, 0xC0));
            p.fillRect(0, 60, 60, 60, QColor(0x50, 0xB0, 0x60));
            p.fillRect(60, 60, 60, 60, QColor(0xD0, 0xB0, 0x40));
        }
        quarters.save(dir_->filePath(u"quarters.png"_s));
        server_ = new FixtureServer(FixtureServer::recordedServerScript(),
                                    FixtureServer::recordedServerArgs(dir_->path(), R"({
                                        "/rest/getCoverArt.view": {"file": "quarters.png"}
                                    })"));
        ASSERT_TRUE(server_->start());
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
        delete xdg_;
        app::applyTheme(app::AppTheme::light);
    }

    static QString url(const QString &path) { return server_->url(path).toString(); }

    // Songs: 0 current, 1 favourite, 2 without artist and album, 3 a markup name, 4.. plain.
    QList<Channel> songs() const {
        QList<Channel> list{
            {u"mrl-1"_s, u"Blue in Green"_s, url(u"/cover.png"_s), u"Bill Evans  \u00B7  Portrait"_s, {}},
            {u"mrl-2"_s, u"So What"_s, QString(), u"Miles Davis  \u00B7  Kind of Blue"_s, {}},
            {u"mrl-3"_s, u"(unknown)"_s, QString(), QString(), {}},
            {u"mrl-4"_s,
             u"<b>Bold</b> <img src=\"%1\">"_s.arg(url(u"/markup.png"_s)),
             QString(),
             u"Markup"_s,
             {}},
        };
        for (int i = 5; i <= 12; ++i)
            list.append({u"mrl-%1"_s.arg(i), u"Track %1"_s.arg(i), QString(), u"Band  \u00B7  Album"_s, {}});
        return list;
    }

    // Every picture drawn under `root` (delegates are visual children only).
    static QList<ui::RemoteImageItem *> images(QQuickItem *root) {
        QList<ui::RemoteImageItem *> found;
        for (QQuickItem *item : root->childItems()) {
            if (auto *image = qobject_cast<ui::RemoteImageItem *>(item)) found.append(image);
            found += images(item);
        }
        return found;
    }
    // Renders until every picture with an address has loaded or failed.
    static bool picturesSettle(ViewHarness &view) {
        return test::waitUntil(
            [&] {
                view.grab();
                for (auto *image : images(view.root()))
                    if (!image->url().isEmpty() && (image->status() == ui::RemoteImageItem::Status::Loading ||
                                                    image->status() == ui::RemoteImageItem::Status::Null))
                        return false;
                return true;
            },
            test::kEventTimeout);
    }
    static QQuickItem *rowItem(QQuickItem *list, int row) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        return item;
    }
    static QQuickItem *child(QQuickItem *item, const QString &name) { return test::namedItem(item, name); }
    // Pixels of the shot inside `item` within `tolerance` of `colour`.
    static int pixelsNear(const QImage &shot, QQuickItem *item, const QColor &colour, int tolerance = 24) {
        const QRect box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
        int count = 0;
        for (int y = std::max(0, box.top()); y <= std::min(shot.height() - 1, box.bottom()); ++y)
            for (int x = std::max(0, box.left()); x <= std::min(shot.width() - 1, box.right()); ++x)
                if (ViewHarness::near(shot.pixelColor(x, y), colour, tolerance)) ++count;
        return count;
    }
    static QPoint centre(QQuickItem *item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // Loads the list of `rows` filling the view's window, with `actions` when given.
    static bool loadRows(ViewHarness &view, MrlRowsModel &rows, MrlActions *actions = nullptr) {
        QVariantMap properties{{u"rows"_s, QVariant::fromValue(&rows)},
                               {u"width"_s, view.window().width()},
                               {u"height"_s, view.window().height()}};
        if (actions) properties.insert(u"actions"_s, QVariant::fromValue(actions));
        return view.load(u"qrc:/Marlune/Library/MrlRowsList.qml"_s, properties);
    }

    static inline test::TempXdgDirs *xdg_ = nullptr;
    static inline QTemporaryDir *dir_ = nullptr;
    static inline FixtureServer *server_ = nullptr;
};

TEST_F(LibraryViews, SongRowsInEveryLook) {
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        ViewHarness view({420, 620});
        view.setTheme(QLatin1String(look));
        MrlRowsModel rows;
        rows.setRows(MrlRows{songs()});
        MrlActions actions;
        actions.setCurrentId(u"mrl-1"_s);
        actions.setPlaying(false); // paused: the bars stand still, so the shot is the same every run
        actions.setFavorites({u"mrl-2"_s});
        rows.setActions(&actions);
        ASSERT_TRUE(loadRows(view, rows, &actions));
        ASSERT_TRUE(picturesSettle(view));
        const QImage shot = view.screenshot(u"library-songs"_s, QLatin1String(look));
        const auto &palette = app::currentPalette();

        EXPECT_TRUE(child(view.root(), u"playShuffle"_s)->isVisible());
        QQuickItem *current = rowItem(view.root(), 0);
        QQuickItem *favorite = rowItem(view.root(), 1);
        QQuickItem *plain = rowItem(view.root(), 2);
        ASSERT_TRUE(current && favorite && plain);
        // The current song: its title in the accent colour over a darkened cover with the bars.
        EXPECT_GT(pixelsNear(shot, child(current, u"songTitle"_s), palette.accent), 10);
        EXPECT_EQ(pixelsNear(shot, child(favorite, u"songTitle"_s), palette.accent), 0);
        QQuickItem *shade = child(current, u"currentShade"_s);
        ASSERT_TRUE(shade->isVisible());
        EXPECT_TRUE(ViewHarness::near(shot.pixelColor(shade->mapToScene(QPointF(6, 6)).toPoint()),
                                      ViewHarness::blend(kCoverColour, Qt::black, 0.42), 10));
        EXPECT_GT(pixelsNear(shot, child(current, u"currentBars"_s), Qt::white, 10), 5);
        EXPECT_FALSE(child(favorite, u"currentShade"_s)->isVisible());
        // The favourite's star, and none on the others.
        EXPECT_TRUE(child(favorite, u"favoriteStar"_s)->isVisible());
        EXPECT_GT(pixelsNear(shot, child(favorite, u"favoriteStar"_s), palette.accent), 5);
        EXPECT_FALSE(child(plain, u"favoriteStar"_s)->isVisible());
        // A song without artist and album has one line.
        EXPECT_FALSE(child(plain, u"songSubtitle"_s)->isVisible());
    }
    // Names are text: the markup song's <img> was never fetched.
    EXPECT_FALSE(server_->requests().contains(u"GET /markup.png"_s));
}

TEST_F(LibraryViews, AlbumRowsAndStateLinesInEveryLook) {
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        ViewHarness view({420, 400});
        view.setTheme(QLatin1String(look));
        MrlRowsModel rows;
        rows.setRows(MrlRows{QList<MrlAlbum>{
            {u"al-1"_s, u"Portrait in Jazz"_s, u"Bill Evans"_s, url(u"/cover.png"_s)},
            {u"al-2"_s, QString(), u"Nobody"_s, QString()},
            {u"al-3"_s, u"Missing Cover"_s, QString(), url(u"/missing.png"_s)},
            {u"al-4"_s, u"An album title so long that it cannot fit the row and has to be cut at its end"_s,
             u"Someone with a long name as well"_s, QString()},
        }});
        ASSERT_TRUE(loadRows(view, rows));
        ASSERT_TRUE(picturesSettle(view));
        const QImage shot = view.screenshot(u"library-albums"_s, QLatin1String(look));
        const auto &palette = app::currentPalette();
        QQuickItem *withCover = rowItem(view.root(), 0);
        QQuickItem *untitled = rowItem(view.root(), 1);
        QQuickItem *missing = rowItem(view.root(), 2);
        ASSERT_TRUE(withCover && untitled && missing);
        EXPECT_EQ(child(untitled, u"rowTitle"_s)->property("text").toString(), u"(untitled album)"_s);
        // The loaded cover fills its tile; a cover that cannot load leaves the placeholder tile.
        const QPointF tile(16 + 22, withCover->height() / 2);
        EXPECT_TRUE(
            ViewHarness::near(shot.pixelColor(withCover->mapToScene(tile).toPoint()), kCoverColour, 8));
        EXPECT_TRUE(ViewHarness::near(
            shot.pixelColor(missing->mapToScene(tile + QPointF(-14, -14)).toPoint()), palette.cardHi, 8));
        // No play/shuffle header above albums, no state line with rows shown.
        EXPECT_FALSE(child(view.root(), u"playShuffle"_s)->isVisible());
        EXPECT_FALSE(child(view.root(), u"stateMessage"_s)->isVisible());
        // A long title is cut within the row.
        QQuickItem *longTitle = child(rowItem(view.root(), 3), u"rowTitle"_s);
        EXPECT_TRUE(longTitle->property("truncated").toBool());
        EXPECT_LE(longTitle->mapToScene(QPointF(longTitle->width(), 0)).x(), 420 - 16 + 1);

        // The same list failed with nothing shown: the error line, centred.
        rows.setRows(std::nullopt);
        view.root()->setProperty("hasError", true);
        view.root()->setProperty("error", u"The request timed out."_s);
        view.grab();
        QQuickItem *message = child(view.root(), u"stateMessage"_s);
        ASSERT_TRUE(message->isVisible());
        EXPECT_EQ(message->property("text").toString(),
                  u"Couldn't reach the server: The request timed out."_s);
        view.screenshot(u"library-error"_s, QLatin1String(look));
    }
    EXPECT_TRUE(server_->requests().contains(u"GET /cover.png"_s));
}

class LibraryBrowserView : public LibraryViews {
protected:
    LibraryBrowserView() { store.configure(server_->url(u"/"_s).toString(), u"alice"_s, u"pw"_s); }
    void answer(int index, const QByteArray &body) { http.respond(index, HttpResponse{200, {}, body}); }
    // Answers the hub's requests: random albums for the art, then the status for the counts.
    void answerHub() {
        ASSERT_TRUE(test::waitUntil([&] { return http.pendingCount() == 1; }, test::kEventTimeout));
        Json albums = Json::array();
        for (int i = 0; i < 12; ++i)
            albums.push_back(
                Json{{"id", "al-" + std::to_string(i)}, {"coverArt", "al-" + std::to_string(i)}});
        answer(0, subsonicEnvelope({{"albumList2", {{"album", albums}}}}));
        ASSERT_TRUE(test::waitUntil([&] { return http.pendingCount() == 1; }, test::kEventTimeout));
        http.respond(0, HttpResponse{200, {}, R"({"tracks": 1500, "artists": 40, "albums": 320})"});
    }

    FakeHttpClient http;
    MarluneServerStore store{http, MrlFallbackLogin{}};
    MrlActions actions;
};

TEST_F(LibraryBrowserView, HubAndSetupPromptInEveryLook) {
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        ViewHarness view({760, 560});
        view.setTheme(QLatin1String(look));
        MarluneServerStore fresh{http, MrlFallbackLogin{}};
        fresh.configure(server_->url(u"/"_s).toString(), u"alice"_s, u"pw"_s);
        ASSERT_TRUE(view.load(u"qrc:/Marlune/Library/MarluneLibraryView.qml"_s,
                              {{u"store"_s, QVariant::fromValue<QObject *>(&fresh)},
                               {u"actions"_s, QVariant::fromValue<QObject *>(&actions)},
                               {u"width"_s, 760},
                               {u"height"_s, 560}}));
        ASSERT_TRUE(test::waitUntil([&] { return http.pendingCount() == 1; }, test::kEventTimeout));
        Json albums = Json::array();
        for (int i = 0; i < 12; ++i)
            albums.push_back(
                Json{{"id", "al-" + std::to_string(i)}, {"coverArt", "al-" + std::to_string(i)}});
        answer(0, subsonicEnvelope({{"albumList2", {{"album", albums}}}}));
        ASSERT_TRUE(test::waitUntil([&] { return http.pendingCount() == 1; }, test::kEventTimeout));
        http.respond(0, HttpResponse{200, {}, R"({"tracks": 1500, "artists": 40, "albums": 320})"});
        ASSERT_TRUE(picturesSettle(view));
        ASSERT_TRUE(view.waitStill());
        const QImage shot = view.screenshot(u"library-hub"_s, QLatin1String(look));
        QQuickItem *artists = child(view.root(), u"hubTile0"_s);
        QQuickItem *recent = child(view.root(), u"hubTile5"_s);
        ASSERT_TRUE(artists && recent);
        // Two columns, the tiles in order.
        EXPECT_LT(artists->mapToScene(QPointF()).x(),
                  child(view.root(), u"hubTile1"_s)->mapToScene(QPointF()).x());
        EXPECT_GT(recent->mapToScene(QPointF()).y(), artists->mapToScene(QPointF()).y());
        // The shade darkens the bottom of a tile to nearly the navy; the cover quarters show above.
        const QPoint bottom =
            artists->mapToScene(QPointF(artists->width() - 8, artists->height() - 4)).toPoint();
        EXPECT_LT(shot.pixelColor(bottom).lightness(), 60) << shot.pixelColor(bottom).name().toStdString();
        // The tile's symbol is drawn in its own colour.
        EXPECT_GT(pixelsNear(shot, artists, QColor(47, 155, 255), 30), 20);
        // Nothing of the collage spills past a tile's edge: the column just outside each tile is
        // the plain ground, as a few pixels further out.
        for (int t = 0; t < 6; ++t) {
            QQuickItem *tile = child(view.root(), u"hubTile%1"_s.arg(t));
            const QPointF corner = tile->mapToScene(QPointF(tile->width(), 0));
            const int x = int(std::ceil(corner.x()));
            int spilled = 0;
            for (int y = int(corner.y()); y < int(corner.y() + tile->height()); ++y)
                spilled += shot.pixel(x, y) != shot.pixel(x + 3, y);
            EXPECT_EQ(spilled, 0) << "tile " << t << " at x " << x;
        }
    }
    // Without an address the prompt shows instead of the hub.
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        ViewHarness view({760, 460});
        view.setTheme(QLatin1String(look));
        MarluneServerStore none{http, MrlFallbackLogin{}};
        ASSERT_TRUE(view.load(u"qrc:/Marlune/Library/MarluneLibraryView.qml"_s,
                              {{u"store"_s, QVariant::fromValue<QObject *>(&none)},
                               {u"actions"_s, QVariant::fromValue<QObject *>(&actions)},
                               {u"width"_s, 760},
                               {u"height"_s, 460}}));
        const QImage shot = view.screenshot(u"library-prompt"_s, QLatin1String(look));
        QQuickItem *button = child(view.root(), u"openSettingsButton"_s);
        ASSERT_TRUE(button && button->isVisible());
        EXPECT_FALSE(child(view.root(), u"libraryBrowser"_s)->isVisible());
        EXPECT_GT(pixelsNear(shot, button, app::currentPalette().accent, 10), 100);
        QSignalSpy openSettings(view.root(), SIGNAL(openSettings()));
        QTest::mouseClick(&view.window(), Qt::LeftButton, {}, centre(button));
        EXPECT_EQ(openSettings.size(), 1);
        // An address arrives: the hub replaces the prompt.
        none.configure(u"music.example.com"_s, {}, {});
        EXPECT_TRUE(child(view.root(), u"libraryBrowser"_s)->isVisible());
        EXPECT_FALSE(button->isVisible());
    }
}

TEST_F(LibraryBrowserView, ClickingASongPlaysItsListAndTheMenuHandsOverOneSong) {
    ViewHarness view({420, 620});
    MrlRowsModel rows;
    rows.setRows(MrlRows{songs()});
    rows.setActions(&actions);
    QList<Channel> played;
    int start = -1;
    QObject::connect(&actions, &MrlActions::playQueueRequested, [&](const QList<Channel> &s, int i) {
        played = s;
        start = i;
    });
    QList<Channel> next, queued;
    QObject::connect(&actions, &MrlActions::playNextRequested, [&](const Channel &c) { next << c; });
    QObject::connect(&actions, &MrlActions::addToQueueRequested, [&](const Channel &c) { queued << c; });
    ASSERT_TRUE(loadRows(view, rows, &actions));
    view.grab();
    QQuickItem *third = rowItem(view.root(), 2);
    ASSERT_TRUE(third);
    QTest::mouseClick(&view.window(), Qt::LeftButton, {}, centre(child(third, u"playButton"_s)));
    EXPECT_EQ(played, songs());
    EXPECT_EQ(start, 2);

    // A right click anywhere on the row opens its menu; Play Next calls only that, with this song.
    QTest::mouseClick(&view.window(), Qt::RightButton, {}, centre(third));
    auto *menu = third->findChild<QObject *>(u"songMenu"_s);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }, test::kEventTimeout));
    auto *playNext = menu->findChild<QQuickItem *>(u"playNextItem"_s);
    ASSERT_TRUE(playNext);
    view.grab();
    QTest::mouseClick(&view.window(), Qt::LeftButton, {}, centre(playNext));
    EXPECT_EQ(next, QList<Channel>{songs()[2]});
    EXPECT_TRUE(queued.isEmpty());
    EXPECT_EQ(start, 2);

    // Play and Shuffle above the list hand over every song from the start.
    start = -1;
    QTest::mouseClick(&view.window(), Qt::LeftButton, {}, centre(child(view.root(), u"shuffleAllButton"_s)));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(played.size(), songs().size());
}

TEST_F(LibraryBrowserView, ArrowKeysMoveThroughTheRowsAndEnterPlaysOrOpens) {
    MrlRowsModel rows;
    rows.setRows(MrlRows{songs()});
    rows.setActions(&actions);
    int start = -1;
    QObject::connect(&actions, &MrlActions::playQueueRequested,
                     [&](const QList<Channel> &, int i) { start = i; });
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        ViewHarness view({420, 620});
        view.setTheme(QLatin1String(look));
        ASSERT_TRUE(loadRows(view, rows, &actions));
        QQuickItem *list = view.root();
        list->forceActiveFocus();
        view.grab();
        // The rows drawn as the keyboard's row, among the first four.
        const auto marked = [&] {
            QList<int> shown;
            for (int i = 0; i < 4; ++i) {
                QQuickItem *mark = child(rowItem(list, i), u"keyboardRow"_s);
                if (mark && mark->isVisible()) shown << i;
            }
            return shown;
        };
        EXPECT_EQ(marked(), QList<int>{}) << "a list nobody moved with the keys shows no keyboard row";
        QTest::keyClick(&view.window(), Qt::Key_Down);
        QTest::keyClick(&view.window(), Qt::Key_Down);
        ASSERT_TRUE(view.waitStill());
        EXPECT_EQ(marked(), QList<int>{2});
        // The mark shades its row in the look's ink; the row below keeps the plain ground.
        const QImage shot = view.screenshot(u"library-songs-keyboard"_s, QLatin1String(look));
        const auto &palette = app::currentPalette();
        const auto groundAt = [&](int row) {
            return shot.pixelColor(rowItem(list, row)->mapToScene(QPointF(300, 4)).toPoint());
        };
        EXPECT_TRUE(ViewHarness::near(groundAt(2), ViewHarness::blend(palette.ground, palette.ink, 0.08), 4))
            << groundAt(2).name().toStdString();
        EXPECT_TRUE(ViewHarness::near(groundAt(3), palette.ground, 4)) << groundAt(3).name().toStdString();
        QTest::keyClick(&view.window(), Qt::Key_Return);
        EXPECT_EQ(start, 2);
        QTest::keyClick(&view.window(), Qt::Key_Up);
        QTest::keyClick(&view.window(), Qt::Key_Enter);
        EXPECT_EQ(start, 1);

        // In a list of albums Enter opens the row the keys reached.
        MrlRowsModel albums;
        albums.setRows(MrlRows{QList<MrlAlbum>{{u"al-1"_s, u"First"_s, u"A"_s, QString()},
                                               {u"al-2"_s, u"Second"_s, u"B"_s, QString()}}});
        list->setProperty("rows", QVariant::fromValue(&albums));
        QSignalSpy opened(list, SIGNAL(openRow(int)));
        view.grab();
        QTest::keyClick(&view.window(), Qt::Key_Down);
        QTest::keyClick(&view.window(), Qt::Key_Return);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0][0].toInt(), 1);
    }
}

TEST_F(LibraryBrowserView, ScrollingNearTheEndOfAlbumsAsksForTheNextPageOnce) {
    FakeClock clock;
    MrlListPageModel page(store, clock, MrlDest::list(MrlDest::Kind::albums));
    ViewHarness view({420, 600});
    ASSERT_TRUE(view.load(u"qrc:/Marlune/Library/MrlListPage.qml"_s,
                          {{u"page"_s, QVariant::fromValue(&page)}, {u"width"_s, 420}, {u"height"_s, 600}}));
    ASSERT_EQ(http.pendingCount(), 1); // shown: the first page loads
    Json albums = Json::array();
    for (int i = 0; i < 100; ++i)
        albums.push_back(Json{{"id", "al-" + std::to_string(i)}, {"name", "Album " + std::to_string(i)}});
    answer(0, subsonicEnvelope({{"albumList2", {{"album", albums}}}}));
    view.grab();
    EXPECT_EQ(http.pendingCount(), 0); // the top rows are far from the end

    QQuickItem *list = child(view.root(), u"pageRows"_s);
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    view.grab();
    ASSERT_EQ(http.pendingCount(), 1);
    EXPECT_EQ(QUrlQuery(http.pending(0).url).queryItemValue(u"offset"_s), u"100"_s);
    // Back and forth over the last rows while the page is out: no second request.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 60), Q_ARG(int, 0));
    view.grab();
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    view.grab();
    EXPECT_EQ(http.pendingCount(), 1);
    Json more = Json::array();
    for (int i = 97; i < 150; ++i)
        more.push_back(Json{{"id", "al-" + std::to_string(i)}, {"name", "Album " + std::to_string(i)}});
    answer(0, subsonicEnvelope({{"albumList2", {{"album", more}}}}));
    EXPECT_EQ(page.rows()->count(), 150);
    EXPECT_FALSE(page.canLoadMore());

    // A reload (a new generation) keeps the user where they are: the list stays while the answer
    // is out, and an answer that holds the rows in view leaves the same row at the top.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 40), Q_ARG(int, 0));
    view.grab();
    const qreal scrolled = list->property("contentY").toReal();
    ASSERT_GT(scrolled, 0);
    store.applyLibraryFlags(false, true);
    ASSERT_EQ(http.pendingCount(), 1);
    view.grab();
    EXPECT_EQ(page.rows()->count(), 150);
    answer(0, subsonicEnvelope({{"albumList2", {{"album", albums}}}}));
    view.grab();
    EXPECT_EQ(page.rows()->count(), 100);
    EXPECT_EQ(list->property("contentY").toReal(), scrolled);
    int top = -1;
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, top), Q_ARG(qreal, 10),
                              Q_ARG(qreal, scrolled + 1));
    EXPECT_EQ(top, 40);
}

TEST_F(LibraryBrowserView, AHubTileOpensItsPageUnderABackButton) {
    ViewHarness view({760, 560});
    ASSERT_TRUE(view.load(u"qrc:/Marlune/Library/MarluneLibraryView.qml"_s,
                          {{u"store"_s, QVariant::fromValue<QObject *>(&store)},
                           {u"actions"_s, QVariant::fromValue<QObject *>(&actions)},
                           {u"width"_s, 760},
                           {u"height"_s, 560}}));
    answerHub();
    view.grab();
    QQuickItem *title = child(view.root(), u"pageTitle"_s);
    EXPECT_EQ(title->property("text").toString(), u"Marlune"_s);
    EXPECT_FALSE(child(view.root(), u"backButton"_s)->isVisible());
    QTest::mouseClick(&view.window(), Qt::LeftButton, {}, centre(child(view.root(), u"hubTile1"_s)));
    ASSERT_TRUE(test::waitUntil([&] { return http.pendingCount() == 1; }, test::kEventTimeout));
    EXPECT_EQ(QUrlQuery(http.pending(0).url).queryItemValue(u"type"_s), u"alphabeticalByName"_s);
    // The counts the hub loaded title the page.
    EXPECT_EQ(title->property("text").toString(), u"Albums (320)"_s);
    EXPECT_EQ(child(view.root(), u"searchField"_s)->property("placeholderText").toString(),
              u"Search albums"_s);
    answer(0, subsonicEnvelope(
                  {{"albumList2", {{"album", Json::array({Json{{"id", "al-1"}, {"name", "Blue"}}})}}}}));
    view.grab();

    QQuickItem *back = child(view.root(), u"backButton"_s);
    ASSERT_TRUE(back->isVisible());
    QTest::mouseClick(&view.window(), Qt::LeftButton, {}, centre(back));
    ASSERT_TRUE(test::waitUntil([&] { return title->property("text").toString() == u"Marlune"_s; },
                                test::kEventTimeout));
}

// A hub whose first load failed (no network yet) asks again when the library tab comes back and
// when a page above it is closed; once its art and counts are in, showing it asks nothing.
TEST_F(LibraryBrowserView, TheHubAsksAgainWhenShownAgainUntilItsArtAndCountsLoad) {
    ViewHarness view({760, 560});
    ASSERT_TRUE(view.load(u"qrc:/Marlune/Library/MarluneLibraryView.qml"_s,
                          {{u"store"_s, QVariant::fromValue<QObject *>(&store)},
                           {u"actions"_s, QVariant::fromValue<QObject *>(&actions)},
                           {u"width"_s, 760},
                           {u"height"_s, 560}}));
    const auto failHub = [&] {
        for (const char *path : {"/rest/getAlbumList2.view", "/marlune/v1/status"}) {
            ASSERT_TRUE(test::waitUntil([&] { return http.pendingCount() == 1; }, test::kEventTimeout));
            EXPECT_EQ(http.pending(0).url.path(), QLatin1String(path));
            http.respond(0, HttpError{});
        }
    };
    failHub();
    EXPECT_EQ(http.pendingCount(), 0);
    view.root()->setVisible(false); // another tab
    view.root()->setVisible(true);
    failHub();

    QTest::mouseClick(&view.window(), Qt::LeftButton, {}, centre(child(view.root(), u"hubTile1"_s)));
    ASSERT_TRUE(test::waitUntil([&] { return http.pendingCount() == 1; }, test::kEventTimeout));
    answer(0, subsonicEnvelope(
                  {{"albumList2", {{"album", Json::array({Json{{"id", "al-1"}, {"name", "Blue"}}})}}}}));
    QQuickItem *back = child(view.root(), u"backButton"_s);
    ASSERT_TRUE(test::waitUntil([&] { return back->isVisible(); }, test::kEventTimeout));
    view.grab();
    QTest::mouseClick(&view.window(), Qt::LeftButton, {}, centre(back));
    answerHub();
    EXPECT_TRUE(store.hasCounts());
    EXPECT_FALSE(store.hubArt().isEmpty());
    view.root()->setVisible(false);
    view.root()->setVisible(true);
    EXPECT_EQ(http.pendingCount(), 0);
}

} // namespace
