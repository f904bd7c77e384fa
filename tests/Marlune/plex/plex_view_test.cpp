// The Plex browser drawn in every look against a fixture media server (screenshots under
// build/screenshots/plex-*.png), with pixel checks of the playing row's tint and the error panel's
// backdrop, and driven by clicks as a user browses: a library, an album, a track, Back, Retry.
#include "PlexSignedIn.h"

#include "Marlune/model/Theme.h"
#include "Marlune/plex/PlexBrowsePresenter.h"
#include "ViewHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_PlexPlugin)

using namespace marlune;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using app::PlexBrowsePresenter;
using Content = PlexBrowsePresenter::Content;

namespace {

const QString kView = u"qrc:/Marlune/Plex/PlexBrowseView.qml"_s;
const char *const kLooks[] = {"light", "dark", "paper", "classic"};

class PlexView : public ViewTest {
protected:
    // One set of XDG folders for the suite: the shared artwork cache keeps the first folder it saw.
    static void SetUpTestSuite() { xdg_ = new TempXdgDirs; }
    static void TearDownTestSuite() {
        delete xdg_;
        xdg_ = nullptr;
    }
    static inline TempXdgDirs *xdg_ = nullptr;
    void TearDown() override {
        ViewTest::TearDown();
        app::applyTheme(app::AppTheme::light);
    }
    bool start(const QString &serverURI = {}, app::Json routes = withArtwork()) {
        plex = std::make_unique<PlexSignedIn>(std::move(routes));
        return plex->start(serverURI);
    }
    // The library with the cover of "Blue Hours" (the other cards have none or a missing one).
    static app::Json withArtwork() {
        app::Json routes = plexMediaRoutes();
        routes["/library/metadata/201/thumb/1700000000"] = app::Json{{"image", "#d08020"}};
        return routes;
    }
    app::PlexStore &store() { return *plex->store; }
    bool load(ViewHarness &view, QVariantMap properties = {}) {
        properties.insert(u"store"_s, QVariant::fromValue(plex ? plex->store.get() : nullptr));
        if (!view.load(kView, properties)) return false;
        presenter = view.root()->property("presenter").value<PlexBrowsePresenter *>();
        return presenter != nullptr;
    }
    bool settled(ViewHarness &view, Content content) {
        return waitUntil([&] {
            view.grab();
            return !store().isLoading() && presenter->content() == content;
        });
    }
    // The shown item named `objectName` (with `text` as its text or title, when given). Walks the
    // visual tree: delegates of list views have no QObject parent.
    static QQuickItem *item(ViewHarness &view, const QString &objectName, const QString &text = {}) {
        return find(view.root(), objectName, text);
    }
    static QQuickItem *find(QQuickItem *from, const QString &objectName, const QString &text) {
        if (!from->isVisible()) return nullptr;
        if (from->objectName() == objectName &&
            (text.isEmpty() || from->property("text").toString() == text ||
             from->property("title").toString() == text))
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, objectName, text)) return found;
        return nullptr;
    }
    static bool click(ViewHarness &view, QQuickItem *target) {
        if (!target) return false;
        const QPointF centre(target->width() / 2, target->height() / 2);
        QTest::mouseClick(&view.window(), Qt::LeftButton, {}, target->mapToScene(centre).toPoint());
        return true;
    }
    // Loads the home level and opens the "Music" library's first album.
    bool openAlbum(ViewHarness &view) {
        store().loadIfNeeded();
        if (!settled(view, Content::Home) || !click(view, item(view, u"homeRow"_s, u"Music"_s))) return false;
        if (!settled(view, Content::Grid)) return false;
        QQuickItem *card = nullptr;
        waitUntil([&] { return (card = item(view, u"card"_s, u"Blue Hours"_s)) != nullptr; });
        return click(view, card) && settled(view, Content::Tracks);
    }

    std::unique_ptr<PlexSignedIn> plex;
    PlexBrowsePresenter *presenter = nullptr;
};

TEST_F(PlexView, EveryLevelInEveryLook) {
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        ASSERT_TRUE(start());
        ViewHarness view({420, 560});
        view.setTheme(QLatin1String(look));
        ASSERT_TRUE(load(view, {{u"offersSettings"_s, true}, {u"currentTrackId"_s, u"102"_s}}));
        const auto &palette = app::currentPalette();

        view.grab();
        EXPECT_TRUE(item(view, u"openSettingsButton"_s));
        view.screenshot(u"plex-signed-out"_s, QLatin1String(look));

        store().loadIfNeeded();
        ASSERT_TRUE(settled(view, Content::Home));
        view.screenshot(u"plex-home"_s, QLatin1String(look));

        ASSERT_TRUE(click(view, item(view, u"homeRow"_s, u"Music"_s)));
        ASSERT_TRUE(settled(view, Content::Grid));
        ASSERT_TRUE(waitUntil([&] {
            view.grab();
            const QQuickItem *art = item(view, u"artwork"_s);
            return art && art->property("hasImage").toBool();
        }));
        ASSERT_TRUE(view.waitStill()); // the other cards' artwork
        view.screenshot(u"plex-albums"_s, QLatin1String(look));
        QQuickItem *header = item(view, u"levelHeader"_s);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->property("text").toString(), u"MUSIC"_s);

        ASSERT_TRUE(click(view, item(view, u"card"_s, u"Blue Hours"_s)));
        ASSERT_TRUE(settled(view, Content::Tracks));
        ASSERT_TRUE(waitUntil([&] {
            view.grab();
            return item(view, u"trackRow"_s, u"Noon"_s) && item(view, u"trackRow"_s, u"Bare"_s);
        }));
        ASSERT_TRUE(view.waitStill());
        const QImage tracks = view.screenshot(u"plex-tracks"_s, QLatin1String(look));
        // The playing row ("Noon") is tinted with the accent at 10%; the others are plain cards.
        QQuickItem *noon = item(view, u"trackRow"_s, u"Noon"_s);
        QQuickItem *bare = item(view, u"trackRow"_s, u"Bare"_s);
        ASSERT_TRUE(noon && bare);
        const QPoint inNoon = noon->mapToScene({noon->width() - 60, 4}).toPoint();
        const QPoint inBare = bare->mapToScene({bare->width() - 60, 4}).toPoint();
        EXPECT_TRUE(ViewHarness::near(tracks.pixelColor(inNoon),
                                      ViewHarness::blend(palette.card, palette.accent, 0.1)))
            << tracks.pixelColor(inNoon).name().toStdString();
        EXPECT_TRUE(ViewHarness::near(tracks.pixelColor(inBare), palette.card))
            << tracks.pixelColor(inBare).name().toStdString();
        EXPECT_TRUE(item(view, u"playingSpeaker"_s));

        // A failed load: the panel over the level, on a darkened backdrop.
        WarningCatcher failures; // the store logs the failed load
        plex.reset();
        RefusedPort down;
        ASSERT_TRUE(start(down.base()));
        view.root()->setProperty("store", QVariant::fromValue(plex->store.get()));
        store().loadIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return presenter->hasError(); }));
        const QImage failed = view.screenshot(u"plex-error"_s, QLatin1String(look));
        QQuickItem *errorText = item(view, u"errorText"_s);
        ASSERT_TRUE(errorText);
        EXPECT_EQ(errorText->property("text").toString(),
                  u"Can't reach your Plex server.\nCheck that it's on and try again."_s);
        EXPECT_TRUE(item(view, u"plexSignedOut"_s)); // the prompt stays under the panel
        const QColor corner = failed.pixelColor(4, 4);
        EXPECT_TRUE(ViewHarness::near(corner, ViewHarness::blend(palette.ground, Qt::black, 0.3)))
            << corner.name().toStdString();
        plex.reset();
    }
}

TEST_F(PlexView, TheSignedOutPromptOffersSettingsOnlyWhenTheWindowCanOpenThem) {
    ViewHarness view;
    ASSERT_TRUE(load(view));
    view.grab();
    EXPECT_TRUE(item(view, u"signedOutText"_s));
    EXPECT_FALSE(item(view, u"openSettingsButton"_s));

    view.root()->setProperty("offersSettings", true);
    QSignalSpy open(view.root(), SIGNAL(openSettings()));
    ASSERT_TRUE(click(view, item(view, u"openSettingsButton"_s)));
    EXPECT_EQ(open.size(), 1);
}

TEST_F(PlexView, ClickingThroughToATrackReportsItAndBackReturns) {
    ASSERT_TRUE(start());
    ViewHarness view;
    ASSERT_TRUE(load(view));
    QSignalSpy play(view.root(), SIGNAL(play(int)));
    ASSERT_TRUE(openAlbum(view));
    EXPECT_EQ(play.size(), 0);

    ASSERT_TRUE(click(view, item(view, u"trackRow"_s, u"Bare"_s)));
    ASSERT_EQ(play.size(), 1);
    EXPECT_EQ(store().playRequest(play[0][0].toInt())->track.id, u"106"_s);

    ASSERT_TRUE(click(view, item(view, u"backButton"_s)));
    view.grab();
    EXPECT_EQ(presenter->content(), Content::Grid);
    ASSERT_TRUE(click(view, item(view, u"backButton"_s)));
    view.grab();
    EXPECT_EQ(presenter->content(), Content::Home);
    EXPECT_FALSE(item(view, u"backButton"_s));
}

TEST_F(PlexView, RetryClearsThePanelAndShowsLoading) {
    WarningCatcher failures; // the store logs the failed load
    // The home load fails (and so does the search for the server); the second one never ends.
    app::Json routes = plexMediaRoutes();
    routes["/library/sections"] =
        app::Json::array({PlexFixture::answer(app::Json::object(), 500), {{"hold", true}}});
    ASSERT_TRUE(start({}, routes));
    ViewHarness view;
    ASSERT_TRUE(load(view));
    store().loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] {
        view.grab();
        return item(view, u"retryButton"_s) != nullptr;
    }));
    ASSERT_TRUE(click(view, item(view, u"retryButton"_s)));
    view.grab();
    EXPECT_FALSE(item(view, u"errorLayer"_s));
    EXPECT_TRUE(item(view, u"plexLoading"_s));
    view.screenshot(u"plex-loading"_s, u"light"_s);
}

TEST_F(PlexView, ALevelOnItsWayShowsTheLoadingBarOverTheLevelBelow) {
    app::Json routes = plexMediaRoutes();
    routes["/library/sections/1/all?type=9"] = app::Json{{"hold", true}};
    ASSERT_TRUE(start({}, routes));
    ViewHarness view;
    ASSERT_TRUE(load(view));
    store().loadIfNeeded();
    ASSERT_TRUE(settled(view, Content::Home));
    EXPECT_FALSE(item(view, u"progressCapsule"_s));

    ASSERT_TRUE(click(view, item(view, u"homeRow"_s, u"Music"_s)));
    view.grab();
    EXPECT_TRUE(item(view, u"homeList"_s));
    QQuickItem *capsule = item(view, u"progressCapsule"_s);
    ASSERT_TRUE(capsule);
    // The capsule sweeps: it is somewhere else a moment later.
    const double x = capsule->x();
    EXPECT_TRUE(waitUntil([&] {
        view.grab();
        return capsule->x() != x;
    }));
    view.screenshot(u"plex-loading-bar"_s, u"light"_s);
}

} // namespace
