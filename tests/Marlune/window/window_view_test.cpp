// The main window's layouts in every look with fixture data (5,000 channels, a playing row, favourites,
// an error banner, a long channel name), saved as build/screenshots/main-window-*.png, with checks of
// the columns' geometry and of the pixels that matter; then the window driven by clicks and keys,
// with the real settings window and setup wizard in its sheets.
#include "Marlune/lists/ChannelListModel.h"
#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/model/Theme.h"
#include "Marlune/nowplaying/NowPlayingSheetPresenter.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/settings/OnboardingModel.h"
#include "Marlune/settings/SettingsSheets.h"
#include "Marlune/settings/SettingsViewModel.h"

#include "TestEnvironment.h"
#include "ViewHarness.h"

#include <QDir>
#include <QMap>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTimer>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_NowplayingPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_SettingsPlugin)

using namespace marlune;
using namespace Qt::StringLiterals;
using lists::ChannelListModel;
using test::ViewHarness;

namespace {

const QString kLongName =
    u"A very long channel name that goes on and on well past the width of any list column"_s;

// What the settings window and the wizard are made over: stores in the test's own folders.
struct SheetPeers {
    test::TempXdgDirs dirs;
    bool madeDirs = QDir().mkpath(dirs.configHome());
    app::UserDefaults defaults{dirs.configHome() + u"/settings.json"_s};
    app::CloudKeyValueStore cloud{dirs.configHome() + u"/cloud.json"_s};
    app::SettingsStore settings{cloud, defaults};
    app::FakeHttpClient http;
    app::FakeClock clock;
    app::DisconnectLog disconnectLog{defaults, clock};
    settings::SettingsSheets sheets{{settings, http, defaults, disconnectLog, app::ErrorLog::shared(),
                                     []() -> QCoro::Task<app::ErrorLogUploadResult> { co_return {}; },
                                     nullptr}};
};

struct Models {
    ChannelListModel satellite, music, favorites, custom, radio;

    Models() {
        QList<app::Channel> channels;
        channels.reserve(5000);
        for (int i = 0; i < 5000; ++i)
            channels.append({u"ch-%1"_s.arg(i), i == 2 ? kLongName : u"Channel %1"_s.arg(i), QString(),
                             i % 3 ? u"Pop"_s : u"Rock"_s, u"http://stream/%1"_s.arg(i)});
        satellite.setChannels(channels);
        satellite.setXmStoreLoaded(true);
        satellite.setCurrentChannelId(u"ch-1"_s);
        satellite.setFavorites({app::channelFavoriteKey(channels[0])});
        music.setKind(ChannelListModel::Kind::MusicChoice);
        music.setChannels(channels.mid(100, 40));
        radio.setKind(ChannelListModel::Kind::Radio);
        favorites.setXmStoreLoaded(true);
        custom.setXmStoreLoaded(true);
    }
    QVariantMap properties() {
        return {{u"satelliteModel"_s, QVariant::fromValue(&satellite)},
                {u"musicChoiceModel"_s, QVariant::fromValue(&music)},
                {u"favoritesModel"_s, QVariant::fromValue(&favorites)},
                {u"customModel"_s, QVariant::fromValue(&custom)},
                {u"radioModel"_s, QVariant::fromValue(&radio)}};
    }
};

class MainWindowView : public test::ViewTest {
protected:
    void TearDown() override {
        test::ViewTest::TearDown();
        app::applyTheme(app::AppTheme::light);
    }

    // Loads the window in a look at a size; `extra` adds fixture properties.
    std::unique_ptr<ViewHarness> open(const QString &look, QSize size, QVariantMap extra = {}) {
        auto view = std::make_unique<ViewHarness>(size);
        view->setTheme(look);
        QVariantMap properties = models.properties();
        properties.insert(u"sheets"_s, QVariant::fromValue(&peers.sheets));
        properties.insert(extra);
        if (!view->load(QUrl::fromLocalFile(QStringLiteral(WINDOW_FIXTURE_QML)).toString(), properties))
            return nullptr;
        view->window().requestActivate();
        view->grab();
        return view;
    }
    static QObject *state(ViewHarness &view) {
        return view.root()->property("windowState").value<QObject *>();
    }
    static QStringList intents(ViewHarness &view) { return view.root()->property("intents").toStringList(); }
    static QRectF sceneRect(QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    static void click(ViewHarness &view, QQuickItem *item, QPointF at = {-1, -1}) {
        ASSERT_TRUE(item);
        const QPointF local = at.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : at;
        QTest::mouseClick(&view.window(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
        view.grab();
    }
    // Items by object name through the visual tree (delegates and loaded items included).
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out) {
        if (item->objectName() == name) out.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, name, out);
    }
    static QQuickItem *any(ViewHarness &view, const QString &name) {
        QList<QQuickItem *> found;
        collect(view.window().contentItem(), name, found);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The first item with this object name that is on screen (visible, not transparent).
    static QQuickItem *shown(ViewHarness &view, const QString &name) {
        QList<QQuickItem *> found;
        collect(view.window().contentItem(), name, found);
        for (QQuickItem *item : found) {
            bool onScreen = true;
            for (QQuickItem *up = item; up && onScreen; up = up->parentItem())
                onScreen = up->isVisible() && up->opacity() > 0;
            if (onScreen) return item;
        }
        return nullptr;
    }
    static QQuickItem *rowItem(QQuickItem *list, int row) {
        auto *view = list->property("listView").value<QQuickItem *>();
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        return item;
    }

    // Waits for the window state's flag (the sheets close through signals and bindings).
    static bool waitForState(ViewHarness &view, const char *flag, bool value) {
        return test::waitUntil([&] {
            view.grab();
            return state(view)->property(flag).toBool() == value;
        });
    }

    SheetPeers peers;
    Models models;
};

struct LookCase {
    const char *look;
    const char *layout;
    QSize minimum;
};
const LookCase kLooks[] = {
    {"light", "threeColumnLayout", {980, 580}},
    {"dark", "threeColumnLayout", {980, 580}},
    {"paper", "twoColumnLayout", {900, 580}},
    {"classic", "twoColumnLayout", {900, 580}},
};

} // namespace

TEST_F(MainWindowView, EveryLookAtItsMinimumSizeAndLarge) {
    for (const LookCase &c : kLooks) {
        for (QSize size : {c.minimum, QSize(1600, 1000)}) {
            SCOPED_TRACE(std::string(c.look) + " " + std::to_string(size.width()));
            auto view =
                open(QLatin1String(c.look), size, {{u"playerError"_s, u"The stream could not be played."_s}});
            ASSERT_TRUE(view);
            QQuickItem *window = view->root()->property("window").value<QQuickItem *>();
            EXPECT_EQ(window->property("minimumSize").toSizeF(), QSizeF(c.minimum));
            QQuickItem *layout = window->property("layoutItem").value<QQuickItem *>();
            ASSERT_TRUE(layout);
            EXPECT_EQ(layout->objectName(), QLatin1String(c.layout));
            ASSERT_TRUE(view->waitStill());
            const QImage shot = view->screenshot(u"main-window-%1x%2"_s.arg(size.width()).arg(size.height()),
                                                 QLatin1String(c.look));
            const auto &palette = app::currentPalette();

            // Columns at their ideal widths, the detail column taking the rest.
            QQuickItem *sidebar = any(*view, u"sidebar"_s);
            QQuickItem *detail = any(*view, u"detailColumn"_s);
            ASSERT_TRUE(sidebar && detail);
            const bool three = QLatin1String(c.layout) == u"threeColumnLayout";
            EXPECT_DOUBLE_EQ(sidebar->width(), three ? 200 : 320);
            if (three) {
                EXPECT_DOUBLE_EQ(any(*view, u"contentColumn"_s)->width(), 340);
            }
            EXPECT_NEAR(sceneRect(detail).right(), size.width(), 1);
            EXPECT_GE(detail->width(), 300);

            // The error banner: red at 0.9 over the column header.
            QQuickItem *banner = shown(*view, u"banner-player"_s);
            ASSERT_TRUE(banner);
            const QPointF inBanner = banner->mapToScene(QPointF(6, banner->height() / 2));
            EXPECT_TRUE(ViewHarness::near(shot.pixelColor(inBanner.toPoint()),
                                          ViewHarness::blend(palette.ground, QColor(255, 59, 48), 0.9), 8))
                << shot.pixelColor(inBanner.toPoint()).name().toStdString();

            // The playing row's highlight in the satellite list (the second row).
            QQuickItem *satellite = shown(*view, u"satelliteList"_s);
            ASSERT_TRUE(satellite);
            QQuickItem *playing = rowItem(satellite, 1);
            ASSERT_TRUE(playing);
            const QColor behind =
                shot.pixelColor(playing->mapToScene(QPointF(3, playing->height() / 2)).toPoint());
            if (app::isDaylightLook())
                EXPECT_TRUE(ViewHarness::near(behind, palette.ground)) << behind.name().toStdString();
            else if (app::currentTheme() == app::AppTheme::paper)
                EXPECT_TRUE(ViewHarness::near(behind, palette.card)) << behind.name().toStdString();
            else
                EXPECT_TRUE(ViewHarness::near(behind, ViewHarness::blend(palette.ground, palette.cyan, 0.14)))
                    << behind.name().toStdString();

            // The long name is cut to its row, not drawn over the next column.
            QQuickItem *longRow = rowItem(satellite, 2);
            ASSERT_TRUE(longRow);
            EXPECT_LE(sceneRect(longRow).right(), sceneRect(satellite).right() + 0.5);
            // The prompt to pick a channel fills the empty now-playing column.
            EXPECT_TRUE(shown(*view, u"nowPlayingPane"_s));
        }
    }
}

TEST_F(MainWindowView, TheSettingsFilesNoticeInEveryLookAtItsMinimumSize) {
    const QString notice =
        u"Marlune couldn't read settings.json and kept it aside as "
        u"/home/someone/.config/marlune/settings.json.unreadable-2025-03-14T091502Z.\n"
        u"Marlune can't save its settings: /home/someone/.config/marlune is not writable"_s;
    const struct {
        const char *look;
        QSize size;
        bool tabLayout;
    } cases[] = {
        {"light", {980, 580}, false},   {"dark", {980, 580}, false}, {"paper", {900, 580}, false},
        {"classic", {900, 580}, false}, {"light", {420, 580}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.look) + (c.tabLayout ? " tabs" : ""));
        auto view = open(QLatin1String(c.look), c.size, {{u"tabLayout"_s, c.tabLayout}});
        ASSERT_TRUE(view);
        EXPECT_FALSE(shown(*view, u"banner-settings"_s));
        state(*view)->setProperty("settingsNotice", notice);
        ASSERT_TRUE(test::waitUntil([&] {
            view->grab();
            return shown(*view, u"banner-settings"_s) != nullptr;
        }));
        ASSERT_TRUE(view->waitStill());
        const QImage shot = view->screenshot(c.tabLayout ? u"main-window-tabs-settings-notice"_s
                                                         : u"main-window-settings-notice"_s,
                                             QLatin1String(c.look));
        QQuickItem *banner = shown(*view, u"banner-settings"_s);
        ASSERT_TRUE(banner);
        // The whole text inside the banner, the banner inside the window.
        const QRectF box = sceneRect(banner);
        EXPECT_GE(box.left(), 0);
        EXPECT_LE(box.right(), c.size.width());
        auto *text = banner->findChild<QQuickItem *>(u"bannerText"_s);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->property("text").toString(), notice);
        EXPECT_LE(text->y() + text->property("contentHeight").toReal(), banner->height());
        EXPECT_LE(text->property("contentWidth").toReal(), text->width() + 0.5);
        // Grey at 0.9 over the window, whatever the look.
        const QColor edge = shot.pixelColor(banner->mapToScene(QPointF(6, banner->height() / 2)).toPoint());
        EXPECT_TRUE(ViewHarness::near(
            edge, ViewHarness::blend(app::currentPalette().ground, QColor(72, 72, 74), 0.9), 10))
            << edge.name().toStdString();

        click(*view, banner);
        EXPECT_TRUE(intents(*view).contains(u"dismiss:settings"_s));
    }
}

TEST_F(MainWindowView, TabLayoutInEveryLook) {
    for (const char *look : {"light", "dark", "paper", "classic"}) {
        SCOPED_TRACE(look);
        auto view = open(QLatin1String(look), {420, 700}, {{u"tabLayout"_s, true}});
        ASSERT_TRUE(view);
        QQuickItem *window = view->root()->property("window").value<QQuickItem *>();
        EXPECT_EQ(window->property("layoutItem").value<QQuickItem *>()->objectName(), u"tabLayout"_s);
        ASSERT_TRUE(view->waitStill());
        view->screenshot(u"main-window-tabs"_s, QLatin1String(look));
        QQuickItem *bar = shown(*view, u"bottomTabBar"_s);
        ASSERT_TRUE(bar);
        EXPECT_NEAR(sceneRect(bar).bottom(), 700, 1);
        // Five tabs fit: no More.
        EXPECT_FALSE(shown(*view, u"bottomTabMore"_s));
        // The radio directory is asked for the first time its tab shows, not before.
        EXPECT_FALSE(intents(*view).contains(u"radioAppeared"_s));
        click(*view, shown(*view, u"bottomTab4"_s));
        EXPECT_EQ(state(*view)->property("activeTab").toInt(), 4);
        click(*view, shown(*view, u"bottomTab0"_s));
        click(*view, shown(*view, u"bottomTab4"_s));
        EXPECT_EQ(intents(*view).count(u"radioAppeared"_s), 1);
    }
}

TEST_F(MainWindowView, BottomTabBarOffersMoreAndKeepsTheActiveTab) {
    auto view = open(u"light"_s, {420, 700}, {{u"tabLayout"_s, true}});
    ASSERT_TRUE(view);
    QObject *tabs = view->root()->property("tabs").value<QObject *>();
    tabs->setProperty("order", QVariantList{0, 1, 4, 5, 2, 3});
    state(*view)->setProperty("activeTab", 2);
    view->grab();
    EXPECT_TRUE(shown(*view, u"bottomTab2"_s));  // moved into the last ordinary place
    EXPECT_FALSE(shown(*view, u"bottomTab5"_s)); // displaced into the overflow
    QQuickItem *more = shown(*view, u"bottomTabMore"_s);
    ASSERT_TRUE(more);
    click(*view, more);
    EXPECT_TRUE(state(*view)->property("showMoreTabs").toBool());
    EXPECT_EQ(state(*view)->property("activeTab").toInt(), 2);
}

TEST_F(MainWindowView, ClicksAndKeysReachTheWindow) {
    auto view = open(u"light"_s, {1200, 800}, {{u"playerError"_s, u"Playback failed"_s}});
    ASSERT_TRUE(view);

    // A row plays its channel.
    QQuickItem *satellite = shown(*view, u"satelliteList"_s);
    click(*view, rowItem(satellite, 5));
    EXPECT_TRUE(intents(*view).contains(u"play:ch-5"_s)) << intents(*view).join(u' ').toStdString();

    // The sidebar chooses the favourites tab; with none, its empty state leads back.
    click(*view, shown(*view, u"sidebarTab2"_s));
    EXPECT_EQ(state(*view)->property("activeTab").toInt(), 2);
    QQuickItem *empty = shown(*view, u"favoritesEmpty"_s);
    ASSERT_TRUE(empty);
    view->screenshot(u"main-window-empty-favorites"_s, u"light"_s);
    EXPECT_EQ(empty->findChild<QQuickItem *>(u"emptyLabel"_s)->property("text").toString(),
              u"No favorites yet"_s);
    EXPECT_EQ(
        empty->findChild<QQuickItem *>(u"emptyDescription"_s)->property("text").toString(),
        u"Click \u2022\u2022\u2022 on any channel and choose Add to Favorites. The same menu moves them up or down here."_s);
    // No search on the favourites tab.
    EXPECT_FALSE(shown(*view, u"windowSearch"_s));
    click(*view, empty->findChild<QQuickItem *>(u"emptyButton"_s));
    EXPECT_EQ(state(*view)->property("activeTab").toInt(), 0);

    // Ctrl+F focuses the search field; what is typed becomes the window's search text.
    QQuickItem *search = shown(*view, u"windowSearch"_s);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->property("placeholder").toString(), u"Search Satellite"_s);
    QTest::keyClick(&view->window(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] {
        view->grab();
        return search->property("focused").toBool();
    }));
    for (char key : std::string("hits"))
        QTest::keyClick(&view->window(), key);
    EXPECT_EQ(state(*view)->property("searchText").toString(), u"hits"_s);
    // A search text set elsewhere shows in the field.
    state(*view)->setProperty("searchText", u"jazz"_s);
    EXPECT_EQ(search->property("text").toString(), u"jazz"_s);

    // A click on the banner dismisses that notice.
    click(*view, shown(*view, u"banner-player"_s));
    EXPECT_TRUE(intents(*view).contains(u"dismiss:player"_s));

    // The toolbar's settings button opens the settings sheet; Escape closes it.
    click(*view, shown(*view, u"settingsButton"_s));
    EXPECT_TRUE(state(*view)->property("showSettings").toBool());
    view->grab();
    QTest::keyClick(&view->window(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] {
        view->grab();
        return !state(*view)->property("showSettings").toBool();
    }));
}

TEST_F(MainWindowView, ProviderLoadCoversTheListAndAFailureOffersRetry) {
    auto view = open(u"classic"_s, {1000, 700});
    ASSERT_TRUE(view);
    QObject *store = view->root()->property("channelStore").value<QObject *>();
    store->setProperty("isLoading", true);
    view->grab();
    QQuickItem *loading = shown(*view, u"channelsLoading"_s);
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->findChild<QQuickItem *>(u"loadingText"_s)->property("text").toString(),
              u"Loading channels…"_s);
    store->setProperty("isLoading", false);
    store->setProperty("error", u"The provider refused the login."_s);
    view->grab();
    EXPECT_FALSE(shown(*view, u"channelsLoading"_s));
    QQuickItem *panel = shown(*view, u"channelsError"_s);
    ASSERT_TRUE(panel);
    view->screenshot(u"main-window-load-error"_s, u"classic"_s);
    EXPECT_EQ(panel->findChild<QQuickItem *>(u"errorText"_s)->property("text").toString(),
              u"The provider refused the login."_s);
    click(*view, panel->findChild<QQuickItem *>(u"retryButton"_s));
    EXPECT_TRUE(intents(*view).contains(u"reloadChannels"_s));
    // The panel belongs to the satellite tab only.
    state(*view)->setProperty("activeTab", 4);
    view->grab();
    EXPECT_FALSE(shown(*view, u"channelsError"_s));
}

TEST_F(MainWindowView, FailedMusicChoiceLoadShowsItsErrorWithRetry) {
    auto view = open(u"light"_s, {1000, 700});
    ASSERT_TRUE(view);
    QObject *store = view->root()->property("musicChoiceStore").value<QObject *>();
    store->setProperty("error", u"Music Choice is unavailable."_s);
    state(*view)->setProperty("activeTab", 1);
    view->grab();
    QQuickItem *panel = shown(*view, u"musicError"_s);
    ASSERT_TRUE(panel);
    click(*view, panel->findChild<QQuickItem *>(u"retryButton"_s));
    EXPECT_TRUE(intents(*view).contains(u"reloadMusicChoice"_s));
}

TEST_F(MainWindowView, CustomTabLoadsWhenOpenedEmptyAndOffersSettings) {
    auto view = open(u"paper"_s, {1000, 700});
    ASSERT_TRUE(view);
    state(*view)->setProperty("activeTab", 5);
    view->grab();
    EXPECT_EQ(intents(*view).count(u"loadCustom"_s), 1);
    QQuickItem *empty = shown(*view, u"customEmpty"_s);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->findChild<QQuickItem *>(u"emptyLabel"_s)->property("text").toString(),
              u"No custom playlists or stations yet"_s);
    click(*view, empty->findChild<QQuickItem *>(u"emptyButton"_s));
    EXPECT_TRUE(state(*view)->property("showSettings").toBool());
    view->root()->property("customStore").value<QObject *>()->setProperty("isLoading", true);
    view->grab();
    EXPECT_TRUE(shown(*view, u"customLoading"_s));
}

// Each custom playlist that gave nothing has its line (name and reason) above the custom tab's
// channels, or above the empty state, which then does not claim that nothing was added.
TEST_F(MainWindowView, CustomTabSaysWhichPlaylistsFailedAndWhy) {
    for (const auto &look : kLooks) {
        SCOPED_TRACE(look.look);
        models.custom.setChannels({});
        auto view = open(QString::fromLatin1(look.look), look.minimum);
        ASSERT_TRUE(view);
        QObject *custom = view->root()->property("customStore").value<QObject *>();
        custom->setProperty("failures", QVariantList{QVariantMap{{u"name"_s, u"Friends' mix"_s},
                                                                 {u"reason"_s, u"not found (HTTP 404)"_s}},
                                                     QVariantMap{{u"name"_s, u"Web page"_s},
                                                                 {u"reason"_s, u"not a playlist"_s}}});
        state(*view)->setProperty("activeTab", 5);
        view->grab();
        QList<QQuickItem *> lines;
        collect(view->window().contentItem(), u"customFailure"_s, lines);
        QStringList texts;
        for (QQuickItem *line : lines)
            if (line->isVisible()) texts.append(line->property("text").toString());
        EXPECT_EQ(texts, (QStringList{u"Friends' mix \u2014 not found (HTTP 404)"_s,
                                      u"Web page \u2014 not a playlist"_s}));
        QQuickItem *empty = shown(*view, u"customEmpty"_s);
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->findChild<QQuickItem *>(u"emptyLabel"_s)->property("text").toString(),
                  u"No channels from your playlists"_s);
        // The lines sit above the empty state, not over it.
        QQuickItem *failures = shown(*view, u"customFailures"_s);
        ASSERT_TRUE(failures);
        EXPECT_LE(sceneRect(failures).bottom(), sceneRect(empty).top() + 0.5);
        view->screenshot(u"main-window-custom-failures"_s, QString::fromLatin1(look.look));

        models.custom.setChannels(
            {{u"cst-1"_s, u"Local FM"_s, {}, u"My Stations"_s, u"http://radio.test/s"_s}});
        custom->setProperty("channelCount", 1);
        view->grab();
        QQuickItem *list = shown(*view, u"customList"_s);
        ASSERT_TRUE(list);
        EXPECT_LE(sceneRect(failures).bottom(), sceneRect(list).top() + 0.5);
        EXPECT_TRUE(shown(*view, u"customFailures"_s));
        models.custom.setChannels({});
    }
}

// A renamed section shows in the column header and the search field at once.
TEST_F(MainWindowView, ARenamedSectionShowsAtOnce) {
    auto view = open(u"light"_s, {1200, 800});
    ASSERT_TRUE(view);
    QObject *tabs = view->root()->property("tabs").value<QObject *>();
    QStringList titles = tabs->property("shortTitles").toStringList();
    ASSERT_EQ(titles.size(), 8);
    titles[0] = u"Orbit"_s;
    tabs->setProperty("shortTitles", titles);
    view->grab();
    QList<QQuickItem *> headers;
    collect(view->window().contentItem(), u"columnTitle"_s, headers);
    QStringList seen;
    for (QQuickItem *h : headers)
        seen.append(h->property("text").toString());
    EXPECT_TRUE(seen.contains(u"Orbit"_s)) << seen.join(u',').toStdString();
    QQuickItem *search = shown(*view, u"windowSearch"_s);
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->property("placeholder").toString().contains(u"Orbit"_s))
        << search->property("placeholder").toString().toStdString();
}

TEST_F(MainWindowView, TheSatelliteListKeepsItsScrollAcrossTabs) {
    auto view = open(u"light"_s, {1200, 800});
    ASSERT_TRUE(view);
    QQuickItem *satellite = shown(*view, u"satelliteList"_s);
    auto *list = satellite->property("listView").value<QQuickItem *>();
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 2500), Q_ARG(int, 1));
    const double scrolled = list->property("contentY").toDouble();
    ASSERT_GT(scrolled, 1000);
    state(*view)->setProperty("activeTab", 4);
    view->grab();
    // Out of sight, and out of the mouse's reach (a hidden item takes no input).
    EXPECT_EQ(shown(*view, u"satelliteList"_s), nullptr);
    EXPECT_FALSE(satellite->isVisible());
    state(*view)->setProperty("activeTab", 0);
    view->grab();
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), scrolled);
}

// The first frame makes the shown tab's list; the other tabs' lists follow it unseen, and the radio
// directory is asked for when its tab first shows, not when its list is made.
TEST_F(MainWindowView, OtherTabsListsFollowTheFirstFrameAndTheRadioDirectoryWaitsForItsTab) {
    auto view = open(u"light"_s, {1200, 800});
    ASSERT_TRUE(view);
    for (const QString &name : {u"favoritesList"_s, u"musicList"_s, u"radioList"_s}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(test::waitUntil([&] {
            view->grab();
            return any(*view, name) != nullptr;
        }));
        EXPECT_EQ(shown(*view, name), nullptr);
    }
    EXPECT_FALSE(intents(*view).contains(u"radioAppeared"_s));
    for (int tab : {4, 0, 4}) {
        state(*view)->setProperty("activeTab", tab);
        view->grab();
    }
    EXPECT_EQ(intents(*view).count(u"radioAppeared"_s), 1);
    EXPECT_NE(shown(*view, u"radioList"_s), nullptr);
}

// A list keeps its place when the tab changes, whether or not the new tab shows the search field
// (a list moved or resized makes and drops rows).
TEST_F(MainWindowView, ChangingTabsMovesNoList) {
    auto view = open(u"light"_s, {1200, 800});
    ASSERT_TRUE(view);
    QList<std::pair<QString, int>> lists = {{u"satelliteList"_s, 0}, {u"musicList"_s, 1},
                                            {u"favoritesList"_s, 2}, {u"radioList"_s, 4}};
    QMap<QString, QRectF> places;
    for (const auto &[name, tab] : lists) {
        state(*view)->setProperty("activeTab", tab);
        view->grab();
        QQuickItem *list = shown(*view, name);
        ASSERT_TRUE(list) << name.toStdString();
        places.insert(name, sceneRect(list));
    }
    // The search field's tabs put their list below it.
    EXPECT_GT(places[u"satelliteList"_s].top(), places[u"musicList"_s].top() + 30);
    for (const auto &[name, tab] : lists) {
        for (const auto &[other, otherTab] : lists) {
            state(*view)->setProperty("activeTab", otherTab);
            view->grab();
            QQuickItem *list = any(*view, name);
            ASSERT_TRUE(list);
            EXPECT_EQ(sceneRect(list), places[name]) << name.toStdString() << " with tab " << otherTab;
        }
    }
}

TEST_F(MainWindowView, TopTabBarChoosesTheTabAndUnderlinesIt) {
    auto view = open(u"paper"_s, {1000, 700});
    ASSERT_TRUE(view);
    QQuickItem *radioTitle = shown(*view, u"topTab4"_s);
    ASSERT_TRUE(radioTitle);
    click(*view, radioTitle);
    EXPECT_EQ(state(*view)->property("activeTab").toInt(), 4);
    QQuickItem *underline = shown(*view, u"underline"_s);
    ASSERT_TRUE(underline);
    // The underline springs under the chosen title.
    ASSERT_TRUE(test::waitUntil([&] {
        view->grab();
        return std::abs(sceneRect(underline).center().x() - sceneRect(radioTitle).center().x()) < 1;
    }));
    // A tab number no title carries: no underline.
    state(*view)->setProperty("activeTab", 9);
    view->grab();
    EXPECT_FALSE(shown(*view, u"underline"_s));
}

// Each layout is built once: on opening, and again for each change of look.
TEST_F(MainWindowView, ChangingTheLookRebuildsTheLayoutOnce) {
    for (const bool tabs : {false, true}) {
        SCOPED_TRACE(tabs ? "tabs" : "split");
        auto view = open(u"light"_s, {1200, 800}, {{u"tabLayout"_s, tabs}});
        ASSERT_TRUE(view);
        const auto built = [&] { return view->root()->property("layoutsBuilt").toInt(); };
        EXPECT_EQ(built(), 1);
        QQuickItem *window = view->root()->property("window").value<QQuickItem *>();
        QPointer<QQuickItem> before = window->property("layoutItem").value<QQuickItem *>();
        view->setTheme(u"dark"_s);
        view->grab();
        EXPECT_EQ(built(), 2);
        QQuickItem *dark = window->property("layoutItem").value<QQuickItem *>();
        EXPECT_EQ(dark->objectName(), tabs ? u"tabLayout"_s : u"threeColumnLayout"_s);
        EXPECT_NE(dark, before.data());
        view->setTheme(u"paper"_s);
        view->grab();
        EXPECT_EQ(built(), 3);
        EXPECT_EQ(window->property("layoutItem").value<QQuickItem *>()->objectName(),
                  tabs ? u"tabLayout"_s : u"twoColumnLayout"_s);
        EXPECT_EQ(window->property("minimumSize").toSizeF(), tabs ? QSizeF(420, 580) : QSizeF(900, 580));
    }
}

// A window loads the row files of its look only; a change of look loads the new look's files and its
// rows show in it at once. (Qt's import log names each QML file as it loads.)
TEST_F(MainWindowView, OnlyTheActiveLooksRowFilesLoad) {
    const test::LogCapture imports("qt.qml.import", true);
    const auto loaded = [&imports](const QString &file) {
        const QString line = u"addLibraryImport: qrc:/Marlune/Lists/"_s + file + u' ';
        const QStringList lines = imports.lines();
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(line); });
    };
    const auto rowLook = [](ViewHarness &view) -> QString {
        QQuickItem *list = shown(view, u"satelliteList"_s);
        QQuickItem *row = list ? rowItem(list, 0) : nullptr;
        auto *look = row ? row->findChild<QQuickItem *>(u"rowLook"_s) : nullptr;
        auto *item = look ? look->property("item").value<QQuickItem *>() : nullptr;
        return item ? QString::fromLatin1(item->metaObject()->className()).section(u'_', 0, 0) : QString();
    };
    auto view = open(u"light"_s, {1100, 700});
    ASSERT_TRUE(view);
    EXPECT_EQ(rowLook(*view), u"DaylightRowLook"_s);
    EXPECT_TRUE(loaded(u"DaylightChannelRow.qml"_s));
    for (const QString &file : {u"PaperRowLook.qml"_s, u"PaperChannelRow.qml"_s, u"PaperArtTile.qml"_s,
                                u"ClassicRowLook.qml"_s, u"ClassicChannelRow.qml"_s})
        EXPECT_FALSE(loaded(file)) << file.toStdString();

    view->setTheme(u"paper"_s);
    view->grab();
    EXPECT_TRUE(loaded(u"PaperChannelRow.qml"_s));
    EXPECT_FALSE(loaded(u"ClassicChannelRow.qml"_s));
    EXPECT_EQ(rowLook(*view), u"PaperRowLook"_s);
    view->setTheme(u"classic"_s);
    view->grab();
    EXPECT_EQ(rowLook(*view), u"ClassicRowLook"_s);
    view->setTheme(u"dark"_s);
    view->grab();
    EXPECT_EQ(rowLook(*view), u"DaylightRowLook"_s);
}

namespace {

// Waits (generously) until a condition holds, drawing frames meanwhile.
bool settles(ViewHarness &view, const std::function<bool()> &condition) {
    return test::waitUntil([&] {
        view.grab();
        return condition();
    });
}

// Escape reaches a sheet once the sheet holds the keyboard focus, which a loaded machine can hand over
// after the sheet's first frame: Escape is pressed again while the sheet stays open.
bool escapeCloses(ViewHarness &view, const std::function<bool()> &closed) {
    return test::waitUntil(
        [&] {
            if (!closed()) QTest::keyClick(&view.window(), Qt::Key_Escape);
            view.grab();
            return closed();
        },
        std::chrono::seconds(30));
}

const QVariantMap kPlaying{{u"id"_s, u"ch-1"_s}, {u"name"_s, u"Channel 1"_s}};

} // namespace

// The window a reviewer looks at in every look and layout, playing, with a notice, at 1100 x 700, at
// 800 x 600 (the split layouts stop at their minimum width) and at the minimum size: every control the
// keyboard reaches is inside the window, and the list ends at the window's bottom.
class MainWindowSizes : public MainWindowView {
protected:
    void checkEverySize(const LookCase &c) {
        for (const bool tabs : {false, true}) {
            const QSize minimum = tabs ? QSize(420, 580) : c.minimum;
            const std::pair<QSize, const char *> sizes[] = {{{1100, 700}, "1100x700"},
                                                            {QSize(800, 600).expandedTo(minimum), "800x600"},
                                                            {minimum, "minimum"}};
            for (const auto &[size, tag] : sizes) {
                SCOPED_TRACE(std::string(c.look) + (tabs ? " tabs " : " split ") + tag);
                auto view = open(QLatin1String(c.look), size,
                                 {{u"tabLayout"_s, tabs},
                                  {u"withSongInfo"_s, true},
                                  {u"activeChannel"_s, kPlaying},
                                  {u"playerError"_s, u"The stream could not be played."_s}});
                ASSERT_TRUE(view);
                QQuickItem *window = view->root()->property("window").value<QQuickItem *>();
                EXPECT_EQ(window->property("minimumSize").toSizeF(), QSizeF(minimum));
                ASSERT_TRUE(view->waitStill());
                view->screenshot(
                    u"main-window-%1-%2"_s.arg(tabs ? u"tabs"_s : u"split"_s, QLatin1String(tag)),
                    QLatin1String(c.look));
                const QStringList outside = test::focusableControlsOffScreen(view->window().contentItem());
                EXPECT_TRUE(outside.isEmpty()) << outside.join(u", "_s).toStdString();
                QQuickItem *list = shown(*view, u"satelliteList"_s);
                ASSERT_TRUE(list);
                EXPECT_LE(sceneRect(list).bottom(), size.height() + 0.5);
            }
        }
    }
};

TEST_F(MainWindowSizes, Light) {
    checkEverySize(kLooks[0]);
}
TEST_F(MainWindowSizes, Dark) {
    checkEverySize(kLooks[1]);
}
TEST_F(MainWindowSizes, Paper) {
    checkEverySize(kLooks[2]);
}
TEST_F(MainWindowSizes, Classic) {
    checkEverySize(kLooks[3]);
}

// The tab layout at its smallest size in every look: the mini player, the paper page header, and the
// sort, More and now-playing sheets, each opened by its button and closed by Escape or a choice.
TEST_F(MainWindowView, TabLayoutChromeAndSheetsInEveryLook) {
    for (const char *look : {"light", "dark", "paper", "classic"}) {
        SCOPED_TRACE(look);
        const QString name = QLatin1String(look);
        auto view = open(name, {420, 580},
                         {{u"tabLayout"_s, true}, {u"withSongInfo"_s, true}, {u"activeChannel"_s, kPlaying}});
        ASSERT_TRUE(view);
        QObject *windowState = state(*view);
        QObject *tabs = view->root()->property("tabs").value<QObject *>();
        tabs->setProperty("order", QVariantList{0, 1, 4, 5, 2, 3});
        ASSERT_TRUE(view->waitStill());
        view->screenshot(u"main-window-tabs-playing"_s, name);

        // The mini player sits between the list and the tab bar with the song over the station.
        QQuickItem *mini = shown(*view, u"miniPlayer"_s);
        ASSERT_TRUE(mini);
        EXPECT_EQ(mini->property("title").toString(), u"Blue Moon"_s);
        EXPECT_EQ(mini->property("subtitle").toString(), u"Channel 1 \u00b7 Night Shift"_s);
        QQuickItem *bar = shown(*view, u"bottomTabBar"_s);
        EXPECT_NEAR(sceneRect(mini).bottom(), sceneRect(bar).top(), 1);
        EXPECT_GE(sceneRect(mini).top(), sceneRect(shown(*view, u"mainChannelList"_s)).bottom() - 1);
        EXPECT_DOUBLE_EQ(windowState->property("bottomChromeHeight").toDouble(),
                         shown(*view, u"bottomChrome"_s)->height());

        // The paper look adds the page header, with the search the satellite tab offers.
        QQuickItem *paperHeader = shown(*view, u"paperHeader"_s);
        EXPECT_EQ(paperHeader != nullptr, name == u"paper");
        if (paperHeader) {
            EXPECT_EQ(paperHeader->property("eyebrow").toString(), u"Satellite"_s);
            EXPECT_TRUE(shown(*view, u"paperSearchButton"_s));
        }

        // The sort sheet: opened by the header's button, a row changes the order and closes it.
        click(*view, shown(*view, u"tabSortButton"_s));
        ASSERT_TRUE(windowState->property("showSortSheet").toBool());
        ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"sortRow2"_s) != nullptr; }));
        ASSERT_TRUE(view->waitStill());
        view->screenshot(u"main-window-tabs-sort-sheet"_s, name);
        click(*view, shown(*view, u"sortRow2"_s));
        EXPECT_TRUE(intents(*view).contains(u"sort:2"_s));
        EXPECT_TRUE(settles(*view, [&] { return !shown(*view, u"sortRow2"_s); }));

        // The More sheet lists every tab; a hidden one is chosen from it.
        click(*view, shown(*view, u"bottomTabMore"_s));
        ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"moreTab3"_s) != nullptr; }));
        ASSERT_TRUE(view->waitStill());
        view->screenshot(u"main-window-tabs-more-sheet"_s, name);
        click(*view, shown(*view, u"moreTab3"_s));
        EXPECT_EQ(windowState->property("activeTab").toInt(), 3);
        EXPECT_FALSE(windowState->property("showMoreTabs").toBool());
        EXPECT_TRUE(settles(*view, [&] { return !shown(*view, u"moreTab3"_s); }));
        // The chosen tab takes the bar's last ordinary place.
        EXPECT_TRUE(shown(*view, u"bottomTab3"_s));

        // The mini player opens the now-playing sheet over the window; Escape puts it away.
        click(*view, mini, {40, mini->height() / 2});
        EXPECT_TRUE(windowState->property("showFullPlayer").toBool());
        ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"nowPlayingPane"_s) != nullptr; }));
        ASSERT_TRUE(view->waitStill());
        view->screenshot(u"main-window-tabs-now-playing"_s, name);
        QTest::keyClick(&view->window(), Qt::Key_Escape);
        EXPECT_TRUE(settles(*view, [&] { return !windowState->property("showFullPlayer").toBool(); }));
        EXPECT_TRUE(settles(*view, [&] { return !shown(*view, u"nowPlayingPane"_s); }));
    }
}

TEST_F(MainWindowView, PlayerBarFollowsWhatPlaysAndWhatPlayedLast) {
    auto view = open(u"light"_s, {420, 700}, {{u"tabLayout"_s, true}});
    ASSERT_TRUE(view);
    QObject *fixture = view->root();
    QObject *windowState = state(*view);
    // Nothing played yet: no bar.
    EXPECT_FALSE(shown(*view, u"playerBar"_s));

    // A last channel: the resume bar, which resumes it.
    fixture->setProperty("lastChannel", QVariantMap{{u"id"_s, u"ch-7"_s}, {u"name"_s, u"Channel 7"_s}});
    view->grab();
    QQuickItem *resume = shown(*view, u"resumeBar"_s);
    ASSERT_TRUE(resume);
    view->screenshot(u"main-window-tabs-resume"_s, u"light"_s);
    click(*view, resume);
    EXPECT_TRUE(intents(*view).contains(u"resume"_s));

    // Playing without a known song: the station's name alone; the stop button stops.
    fixture->setProperty("activeChannel", kPlaying);
    view->grab();
    EXPECT_FALSE(shown(*view, u"resumeBar"_s));
    QQuickItem *mini = shown(*view, u"miniPlayer"_s);
    ASSERT_TRUE(mini);
    EXPECT_EQ(mini->property("title").toString(), u"Channel 1"_s);
    EXPECT_FALSE(mini->property("subtitle").isValid());
    // For a live channel the centre button stops.
    click(*view, shown(*view, u"miniCentre"_s));
    EXPECT_TRUE(intents(*view).contains(u"stop"_s));

    // The now-playing sheet's own close mark puts it away.
    windowState->setProperty("showFullPlayer", true);
    ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"closeNowPlayingSheet"_s) != nullptr; }));
    click(*view, shown(*view, u"closeNowPlayingSheet"_s));
    EXPECT_FALSE(windowState->property("showFullPlayer").toBool());
    EXPECT_TRUE(settles(*view, [&] { return !shown(*view, u"closeNowPlayingSheet"_s); }));

    // Focusing the search bar makes room: neither the mini player nor the tab bar shows.
    QQuickItem *search = shown(*view, u"tabSearch"_s);
    ASSERT_TRUE(search);
    QTest::keyClick(&view->window(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(settles(*view, [&] { return search->property("focused").toBool(); }));
    EXPECT_FALSE(shown(*view, u"miniPlayer"_s));
    EXPECT_FALSE(shown(*view, u"bottomTabBar"_s));

    // The now-playing sheet closes by itself once nothing plays for a moment, not when another
    // channel follows at once.
    windowState->setProperty("showFullPlayer", true);
    view->grab();
    fixture->setProperty("activeChannel", QVariantMap{});
    fixture->setProperty("activeChannel", kPlaying);
    // A probe due well after the sheet's own idle delay: Qt runs timers in the order they fall due,
    // so once it fired, a close the sheet had kept pending would have happened.
    bool probed = false;
    QTimer::singleShot(std::chrono::seconds(1), view->root(), [&] { probed = true; });
    ASSERT_TRUE(settles(*view, [&] { return probed; }));
    EXPECT_TRUE(windowState->property("showFullPlayer").toBool());
    fixture->setProperty("activeChannel", QVariantMap{});
    EXPECT_TRUE(settles(*view, [&] { return !windowState->property("showFullPlayer").toBool(); }));
}

TEST_F(MainWindowView, SortSheetTicksTheOrderAndFitsItsContent) {
    auto view = open(u"classic"_s, {420, 700}, {{u"tabLayout"_s, true}});
    ASSERT_TRUE(view);
    QObject *windowState = state(*view);
    QObject *controls = view->root()->property("controls").value<QObject *>();
    controls->setProperty("sortIndex", 1);
    windowState->setProperty("showSortSheet", true);
    ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"sortRow0"_s) != nullptr; }));
    // The measured height replaces the first 220 and sizes the sheet.
    ASSERT_TRUE(settles(*view, [&] { return windowState->property("sortSheetHeight").toDouble() != 220; }));
    const double measured = windowState->property("sortSheetHeight").toDouble();
    QQuickItem *content = shown(*view, u"sortSheetContent"_s);
    ASSERT_TRUE(content);
    EXPECT_DOUBLE_EQ(measured, content->height() + 40);
    EXPECT_LT(measured, 300);
    // Only the current order's check is drawn.
    for (int row = 0; row < 3; ++row) {
        QQuickItem *check = shown(*view, u"sortRow%1"_s.arg(row))->findChild<QQuickItem *>(u"sortCheck"_s);
        ASSERT_TRUE(check);
        EXPECT_EQ(check->property("color").value<QColor>().alpha() > 0, row == 1) << row;
    }
    // Escape closes it and the window hears of it.
    QTest::keyClick(&view->window(), Qt::Key_Escape);
    EXPECT_TRUE(settles(*view, [&] { return !windowState->property("showSortSheet").toBool(); }));
    EXPECT_FALSE(intents(*view).join(u' ').contains(u"sort:"_s));
    // The last measured height stays for the next opening.
    EXPECT_DOUBLE_EQ(windowState->property("sortSheetHeight").toDouble(), measured);
}

TEST_F(MainWindowView, MoreSheetChoosesWithKeys) {
    auto view = open(u"dark"_s, {420, 700}, {{u"tabLayout"_s, true}});
    ASSERT_TRUE(view);
    QObject *windowState = state(*view);
    view->root()->property("tabs").value<QObject *>()->setProperty("order", QVariantList{0, 1, 4, 5, 2, 3});
    windowState->setProperty("showMoreTabs", true);
    ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"moreTab0"_s) != nullptr; }));
    // Every visible tab is listed, the active one ticked.
    for (int tag : {0, 1, 4, 5, 2, 3})
        EXPECT_TRUE(shown(*view, u"moreTab%1"_s.arg(tag))) << tag;
    EXPECT_TRUE(shown(*view, u"moreTab0"_s)->findChild<QQuickItem *>(u"moreTabCheck"_s)->isVisible());
    EXPECT_FALSE(shown(*view, u"moreTab1"_s)->findChild<QQuickItem *>(u"moreTabCheck"_s)->isVisible());
    // Down twice from the active row, then Enter: the third tab in order.
    QTest::keyClick(&view->window(), Qt::Key_Down);
    QTest::keyClick(&view->window(), Qt::Key_Down);
    QTest::keyClick(&view->window(), Qt::Key_Return);
    EXPECT_TRUE(settles(*view, [&] { return !windowState->property("showMoreTabs").toBool(); }));
    EXPECT_EQ(windowState->property("activeTab").toInt(), 4);
    // Escape closes it without a choice.
    windowState->setProperty("showMoreTabs", true);
    ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"moreTab0"_s) != nullptr; }));
    QTest::keyClick(&view->window(), Qt::Key_Escape);
    EXPECT_TRUE(settles(*view, [&] { return !windowState->property("showMoreTabs").toBool(); }));
    EXPECT_EQ(windowState->property("activeTab").toInt(), 4);
}

TEST_F(MainWindowView, PaperHeaderSearchAndAudioOutput) {
    auto view = open(u"paper"_s, {420, 700}, {{u"tabLayout"_s, true}});
    ASSERT_TRUE(view);
    QObject *windowState = state(*view);
    // Search opens the floating bar; "Close search" empties the text and closes it.
    QQuickItem *searchButton = shown(*view, u"paperSearchButton"_s);
    ASSERT_TRUE(searchButton);
    EXPECT_FALSE(shown(*view, u"tabSearch"_s));
    click(*view, searchButton);
    EXPECT_TRUE(windowState->property("paperSearchOpen").toBool());
    EXPECT_TRUE(shown(*view, u"tabSearch"_s));
    EXPECT_EQ(searchButton->property("label").toString(), u"Close search"_s);
    windowState->setProperty("searchText", u"jazz"_s);
    click(*view, searchButton);
    EXPECT_FALSE(windowState->property("paperSearchOpen").toBool());
    EXPECT_EQ(windowState->property("searchText").toString(), QString());
    EXPECT_FALSE(shown(*view, u"tabSearch"_s));

    // A tab without search has no search button and closes an open search.
    click(*view, searchButton);
    windowState->setProperty("activeTab", 2);
    view->grab();
    EXPECT_FALSE(windowState->property("paperSearchOpen").toBool());
    EXPECT_FALSE(shown(*view, u"paperSearchButton"_s));
    EXPECT_EQ(shown(*view, u"paperHeader"_s)->property("eyebrow").toString(), u"Yours"_s);

    // "Send audio to" opens the audio-output sheet (empty with nothing played); Escape closes it.
    click(*view, shown(*view, u"paperOutputButton"_s));
    EXPECT_TRUE(windowState->property("showHeaderSonosPicker").toBool());
    ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"outputSheetTitle"_s) != nullptr; }));
    EXPECT_FALSE(shown(*view, u"outputSheetHint"_s));
    EXPECT_TRUE(
        escapeCloses(*view, [&] { return !windowState->property("showHeaderSonosPicker").toBool(); }));

    // With a channel to send but speaker output off, no picker is offered: the sheet says how to switch
    // it on.
    view->root()->setProperty("lastChannel", QVariantMap{{u"id"_s, u"7"_s}, {u"name"_s, u"Hits One"_s}});
    click(*view, shown(*view, u"paperOutputButton"_s));
    ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"outputSheetHint"_s) != nullptr; }));
    EXPECT_EQ(shown(*view, u"outputSheetHint"_s)->property("text").toString(),
              u"Turn on Sonos in Settings > Playback to send it to a speaker"_s);
    ASSERT_TRUE(view->waitStill());
    view->screenshot(u"main-window-output-off"_s, u"paper"_s);
    EXPECT_TRUE(
        escapeCloses(*view, [&] { return !windowState->property("showHeaderSonosPicker").toBool(); }));
}

// At the two-column layout's smallest width the titles do not fit: the strip scrolls, shows the
// active title whole when the tab changes elsewhere, and fades the side with more titles behind it.
TEST_F(MainWindowView, TopTabStripKeepsTheActiveTitleInView) {
    for (const char *look : {"paper", "classic"}) {
        SCOPED_TRACE(look);
        auto view = open(QLatin1String(look), {900, 580});
        ASSERT_TRUE(view);
        view->root()->property("tabs").value<QObject *>()->setProperty("order",
                                                                       QVariantList{0, 1, 4, 5, 7, 2, 3, 6});
        view->grab();
        QQuickItem *strip = any(*view, u"topTabStrip"_s);
        ASSERT_TRUE(strip);
        ASSERT_TRUE(strip->property("interactive").toBool()) << "eight titles fit in 320 points";
        EXPECT_TRUE(shown(*view, u"trailingFade"_s));
        EXPECT_FALSE(shown(*view, u"leadingFade"_s));
        view->screenshot(u"main-window-top-tabs-start"_s, QLatin1String(look));

        state(*view)->setProperty("activeTab", 6);
        QQuickItem *friends = any(*view, u"topTab6"_s);
        ASSERT_TRUE(settles(*view, [&] {
            return sceneRect(friends).right() <= sceneRect(strip).right() + 0.5 &&
                   sceneRect(friends).left() >= sceneRect(strip).left() - 0.5;
        }));
        EXPECT_TRUE(shown(*view, u"leadingFade"_s));
        ASSERT_TRUE(view->waitStill());
        view->screenshot(u"main-window-top-tabs-end"_s, QLatin1String(look));

        // Back to the first title: the strip returns to its start.
        state(*view)->setProperty("activeTab", 0);
        EXPECT_TRUE(settles(*view, [&] { return strip->property("contentX").toDouble() < 1; }));
    }
}

TEST_F(MainWindowView, SettingsOpenTheSettingsWindowThatEscapeCancelAndSaveClose) {
    for (const LookCase &c : kLooks) {
        SCOPED_TRACE(c.look);
        auto view = open(QLatin1String(c.look), {1100, 700});
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->waitStill());
        const QColor besideBefore = view->grab().pixelColor(30, 350);
        click(*view, shown(*view, u"settingsButton"_s));
        ASSERT_TRUE(state(*view)->property("showSettings").toBool());
        ASSERT_TRUE(shown(*view, u"saveButton"_s)) << "the real settings window shows";
        ASSERT_TRUE(peers.sheets.settings());
        EXPECT_EQ(peers.sheets.settings()->selectedTab(), settings::SettingsViewModel::Sources);
        // Centred, at its own width, and as tall as the window allows.
        QQuickItem *content = shown(*view, u"settingsContent"_s);
        ASSERT_TRUE(content);
        const QRectF area = sceneRect(content);
        EXPECT_NEAR(area.center().x(), 550, 2);
        EXPECT_NEAR(area.center().y(), 350, 2);
        EXPECT_NEAR(area.width(), 618, 1);
        EXPECT_NEAR(area.height(), 658, 1);
        ASSERT_TRUE(view->waitStill());
        const QImage shot = view->screenshot(u"main-window-settings"_s, QLatin1String(c.look));
        // The window behind is dimmed beside the sheet.
        const QColor beside = shot.pixelColor(30, 350);
        EXPECT_LT(beside.lightness(), besideBefore.lightness()) << beside.name().toStdString();

        QTest::keyClick(&view->window(), Qt::Key_Escape);
        ASSERT_TRUE(waitForState(*view, "showSettings", false));
        EXPECT_FALSE(shown(*view, u"saveButton"_s));
        EXPECT_EQ(peers.sheets.settings(), nullptr) << "the presenters go with the sheet";
    }

    auto view = open(u"light"_s, {1100, 700});
    ASSERT_TRUE(view);
    // Cancel drops what was typed: the next opening shows what is stored.
    state(*view)->setProperty("showSettings", true);
    view->grab();
    ASSERT_TRUE(peers.sheets.settings());
    peers.sheets.settings()->setServerUrl(u"http://typed.example"_s);
    click(*view, shown(*view, u"cancelButton"_s));
    ASSERT_TRUE(waitForState(*view, "showSettings", false));
    state(*view)->setProperty("showSettings", true);
    view->grab();
    ASSERT_TRUE(peers.sheets.settings());
    EXPECT_EQ(peers.sheets.settings()->serverUrl(), QString());

    // Return saves a complete form, reports it and closes.
    settings::SettingsViewModel &form = *peers.sheets.settings();
    form.setServerUrl(u"http://provider.example:8080"_s);
    form.setUsername(u"listener"_s);
    form.setPassword(u"secret"_s);
    view->grab();
    QTest::keyClick(&view->window(), Qt::Key_Return);
    ASSERT_TRUE(waitForState(*view, "showSettings", false));
    EXPECT_TRUE(intents(*view).contains(u"saved"_s));
    EXPECT_EQ(peers.settings.settings().username, u"listener"_s);
    EXPECT_TRUE(peers.settings.hasPrimarySource());
}

TEST_F(MainWindowView, AFirstRunShowsTheWizardThatOnlyItsOwnButtonsLeave) {
    ASSERT_FALSE(peers.settings.hasPrimarySource());
    for (const LookCase &c : kLooks) {
        SCOPED_TRACE(c.look);
        auto view = open(QLatin1String(c.look), {1100, 700});
        ASSERT_TRUE(view);
        // The controller shows the wizard when no provider is configured.
        state(*view)->setProperty("showOnboarding", true);
        view->grab();
        QQuickItem *step = shown(*view, u"stepText"_s);
        ASSERT_TRUE(step);
        EXPECT_EQ(step->property("text").toString(), u"Step 1 of 8"_s);
        EXPECT_FALSE(shown(*view, u"closeButton"_s)) << "no provider: no Close";
        ASSERT_TRUE(view->waitStill());
        view->screenshot(u"main-window-wizard"_s, QLatin1String(c.look));
        QTest::keyClick(&view->window(), Qt::Key_Escape);
        view->grab();
        EXPECT_TRUE(state(*view)->property("showOnboarding").toBool()) << "Escape does not close it";
        EXPECT_TRUE(shown(*view, u"stepText"_s));
        click(*view, shown(*view, u"primaryButton"_s));
        EXPECT_EQ(step->property("text").toString(), u"Step 2 of 8"_s);
        state(*view)->setProperty("showOnboarding", false);
        view->grab();
        EXPECT_EQ(peers.sheets.onboarding(), nullptr);
    }

    // With a provider, the settings' welcome tour replaces the settings with a wizard that Close leaves.
    peers.settings.save(app::AppSettings(u"http://provider.example"_s, u"listener"_s, u"secret"_s));
    auto view = open(u"light"_s, {1200, 1000});
    ASSERT_TRUE(view);
    state(*view)->setProperty("showSettings", true);
    view->grab();
    click(*view, shown(*view, u"tab_App"_s));
    QQuickItem *tour = shown(*view, u"welcomeTourRow"_s);
    ASSERT_TRUE(tour);
    click(*view, tour);
    ASSERT_TRUE(waitForState(*view, "showOnboarding", true));
    EXPECT_FALSE(state(*view)->property("showSettings").toBool());
    EXPECT_FALSE(shown(*view, u"saveButton"_s));
    QQuickItem *close = shown(*view, u"closeButton"_s);
    ASSERT_TRUE(close);
    click(*view, close);
    ASSERT_TRUE(waitForState(*view, "showOnboarding", false));
    EXPECT_FALSE(shown(*view, u"stepText"_s));
}

// Every control the keyboard reaches tells a screen reader what it is and what it does, in every
// layout, with something playing.
TEST_F(MainWindowView, EveryFocusableControlHasAnAccessibleRoleAndName) {
    struct Case {
        const char *look;
        bool tabLayout;
        int tab;
    } const cases[] = {{"light", false, 0}, {"dark", false, 4}, {"paper", false, 0}, {"classic", false, 1},
                       {"light", true, 0},  {"paper", true, 0}, {"classic", true, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.look) + (c.tabLayout ? " tabs" : " split") + " tab " +
                     std::to_string(c.tab));
        auto view = open(QLatin1String(c.look), c.tabLayout ? QSize(420, 700) : QSize(1100, 700),
                         {{u"tabLayout"_s, c.tabLayout},
                          {u"withSongInfo"_s, true},
                          {u"activeChannel"_s, kPlaying},
                          {u"playerError"_s, u"Playback failed"_s}});
        ASSERT_TRUE(view);
        state(*view)->setProperty("activeTab", c.tab);
        ASSERT_TRUE(view->waitStill());
        const QStringList unnamed = test::unnamedFocusableControls(view->window().contentItem());
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u", "_s).toStdString();
    }
}

// A list scrolled by half a row is cut at its own top: the row does not reach over the search field.
TEST_F(MainWindowView, ARowScrolledHalfOutIsCutAtTheListsTop) {
    for (const LookCase &c : kLooks) {
        SCOPED_TRACE(c.look);
        auto view = open(QLatin1String(c.look), {1100, 700});
        ASSERT_TRUE(view);
        QQuickItem *satellite = shown(*view, u"satelliteList"_s);
        ASSERT_TRUE(satellite);
        auto *list = satellite->property("listView").value<QQuickItem *>();
        const double rowHeight = satellite->property("rowHeight").toDouble();
        list->setProperty("contentY", rowHeight / 2);
        ASSERT_TRUE(view->waitStill());
        const QImage shot = view->screenshot(u"main-window-half-row"_s, QLatin1String(c.look));
        const QColor ground = app::currentPalette().ground;
        // The row half past the top: its art would show in the gap between the search field and the list.
        QQuickItem *first = rowItem(satellite, 0);
        ASSERT_TRUE(first);
        ASSERT_LT(sceneRect(first).top(), sceneRect(list).top() - 4)
            << "the first row reaches above the list";
        const QRectF listArea = sceneRect(list);
        QQuickItem *search = shown(*view, u"windowSearch"_s);
        ASSERT_TRUE(search);
        for (double y = sceneRect(search).bottom() + 1; y < listArea.top(); y += 1)
            for (double x = listArea.left() + 8; x < listArea.left() + 80; x += 4) {
                const QColor pixel = shot.pixelColor(QPoint(int(x), int(y)));
                ASSERT_TRUE(ViewHarness::near(pixel, ground, 3))
                    << "row drawn outside its list at " << x << "," << y << ": "
                    << pixel.name().toStdString();
            }
    }
}

TEST_F(MainWindowView, EachBannerClosesOnItsOwnClick) {
    auto view = open(u"dark"_s, {1100, 700},
                     {{u"playerError"_s, u"Playback failed"_s}, {u"speakerError"_s, u"The speaker left"_s}});
    ASSERT_TRUE(view);
    state(*view)->setProperty("friendToast", u"You don't have \"X\" in your library."_s);
    ASSERT_TRUE(view->waitStill());
    for (const char *banner : {"banner-player", "banner-speaker", "banner-friend"})
        ASSERT_TRUE(shown(*view, QLatin1String(banner))) << banner;
    view->screenshot(u"main-window-banners"_s, u"dark"_s);
    click(*view, shown(*view, u"banner-speaker"_s));
    EXPECT_EQ(intents(*view).filter(u"dismiss:"_s), QStringList{u"dismiss:speaker"_s});
    click(*view, shown(*view, u"banner-friend"_s));
    EXPECT_EQ(intents(*view).filter(u"dismiss:"_s), (QStringList{u"dismiss:speaker"_s, u"dismiss:friend"_s}));
}

// The custom tab's empty state follows the store's playlists; a search that matches none of them
// keeps the list and says so. The music tab's empty line names the user's music section, and the radio
// tab's search prompt counts the stations.
TEST_F(MainWindowView, EmptyListsSayWhatIsEmpty) {
    auto view = open(u"light"_s, {1100, 700});
    ASSERT_TRUE(view);
    QObject *customStore = view->root()->property("customStore").value<QObject *>();
    customStore->setProperty("channelCount", 3);
    state(*view)->setProperty("searchText", u"zzz"_s);
    state(*view)->setProperty("activeTab", 5);
    ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"searchMiss"_s) != nullptr; }));
    ASSERT_TRUE(view->waitStill());
    EXPECT_FALSE(shown(*view, u"customEmpty"_s)) << "the user has playlists";
    EXPECT_TRUE(shown(*view, u"customList"_s));
    QQuickItem *miss = shown(*view, u"searchMiss"_s);
    ASSERT_TRUE(miss);
    EXPECT_EQ(miss->property("text").toString(), u"No matches."_s);
    view->screenshot(u"main-window-custom-search-miss"_s, u"light"_s);
    state(*view)->setProperty("searchText", QString());
    view->grab();
    EXPECT_FALSE(shown(*view, u"searchMiss"_s));
    customStore->setProperty("channelCount", 0);
    view->grab();
    EXPECT_TRUE(shown(*view, u"customEmpty"_s));

    // The radio tab's search field counts the directory's stations.
    state(*view)->setProperty("activeTab", 4);
    view->grab();
    ASSERT_TRUE(shown(*view, u"windowSearch"_s));
    EXPECT_EQ(shown(*view, u"windowSearch"_s)->property("placeholder").toString(),
              u"Search 51,234 stations"_s);

    QObject *tabs = view->root()->property("tabs").value<QObject *>();
    QVariantMap titles = tabs->property("titles").toMap();
    titles.insert(u"1"_s, u"Tunes"_s);
    tabs->setProperty("titles", titles);
    models.music.setChannels({});
    state(*view)->setProperty("activeTab", 1);
    view->grab();
    QQuickItem *empty = shown(*view, u"emptyText"_s);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->property("text").toString(), u"No Tunes channels found"_s);
}

// The paper look of the tab layout filters its satellite page by genre with chips; the pages of
// channel lists stand on the list tint in the dark looks.
TEST_F(MainWindowView, TabLayoutPagesHaveTheirChipsAndTint) {
    for (const char *look : {"paper", "light", "dark", "classic"}) {
        SCOPED_TRACE(look);
        auto view = open(QLatin1String(look), {420, 700}, {{u"tabLayout"_s, true}});
        ASSERT_TRUE(view);
        QObject *windowState = state(*view);
        const QColor tint = QColor::fromRgbF(0.9f, 0.2f, 0.1f, 1);
        windowState->setProperty("listTint", tint);
        // The page's tint follows in an animation of 0.8 s.
        ASSERT_TRUE(settles(*view, [&] {
            QQuickItem *page = any(*view, u"pageBackground"_s);
            return page && page->property("tint").value<QColor>() == tint;
        }));
        const bool paper = QLatin1String(look) == u"paper";
        QQuickItem *chips = shown(*view, u"paperChips"_s);
        EXPECT_EQ(chips != nullptr, paper);
        if (paper) {
            view->screenshot(u"main-window-tabs-chips"_s, u"paper"_s);
            click(*view, shown(*view, u"chip-Rock"_s));
            EXPECT_EQ(windowState->property("paperGenre").toString(), u"Rock"_s);
            click(*view, shown(*view, u"chip-all"_s));
            EXPECT_EQ(windowState->property("paperGenre").toString(), QString());
            windowState->setProperty("activeTab", 4);
            view->grab();
            EXPECT_FALSE(shown(*view, u"paperChips"_s)) << "the chips belong to the satellite page";
            continue;
        }
        // The radio page's empty list shows the page's ground right under its top.
        windowState->setProperty("activeTab", 4);
        ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"pageBackground"_s) != nullptr; }));
        ASSERT_TRUE(view->waitStill());
        const QImage shot = view->screenshot(u"main-window-tabs-tint"_s, QLatin1String(look));
        QQuickItem *page = shown(*view, u"pageBackground"_s);
        ASSERT_TRUE(page);
        const QColor top = shot.pixelColor(page->mapToScene(QPointF(page->width() / 2, 2)).toPoint());
        const QColor expected = app::currentPalette().isLight ? app::currentPalette().ground
                                                              : ViewHarness::blend(Qt::black, tint, 0.55);
        EXPECT_TRUE(ViewHarness::near(top, expected, 8)) << top.name().toStdString();
    }
}

TEST_F(MainWindowView, SettingsShowTheDisconnectLogWithItsExplanationAndCount) {
    peers.disconnectLog.record(app::DisconnectLog::Kind::StreamFailed, u"Hits 1"_s, u"HTTP 503"_s);
    auto view = open(u"classic"_s, {1200, 1000});
    ASSERT_TRUE(view);
    state(*view)->setProperty("showSettings", true);
    view->grab();
    click(*view, shown(*view, u"tab_App"_s));
    click(*view, shown(*view, u"disconnectLogRow"_s));
    ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"countLine"_s) != nullptr; }));
    // The settings' own page is put away once the push is over.
    ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"tab_App"_s) == nullptr; }));
    view->screenshot(u"main-window-settings-disconnect-log"_s, u"classic"_s);
    EXPECT_EQ(shown(*view, u"countLine"_s)->property("text").toString(), u"1 event"_s);
    EXPECT_TRUE(
        shown(*view, u"explanation"_s)->property("text").toString().startsWith(u"Why playback stopped"_s));
    EXPECT_TRUE(shown(*view, u"event0"_s));
}

// The keyboard's place shows in every look: the ring around the list that holds it, and the mark on
// the row the arrows reached, in the accent colour.
TEST_F(MainWindowView, TheKeyboardsPlaceIsDrawnInEveryLook) {
    for (const char *look : {"light", "dark", "paper", "classic"}) {
        for (const bool tabs : {false, true}) {
            SCOPED_TRACE(std::string(look) + (tabs ? " tabs" : " split"));
            auto view = open(QLatin1String(look), tabs ? QSize(420, 700) : QSize(1100, 700),
                             {{u"tabLayout"_s, tabs}, {u"activeChannel"_s, kPlaying}});
            ASSERT_TRUE(view);
            QTest::keyClick(&view->window(), Qt::Key_F, Qt::ControlModifier);
            QQuickItem *satellite = shown(*view, u"satelliteList"_s);
            ASSERT_TRUE(satellite);
            auto *list = satellite->property("listView").value<QQuickItem *>();
            ASSERT_TRUE(settles(*view, [&] {
                if (!list->hasActiveFocus()) QTest::keyClick(&view->window(), Qt::Key_Tab);
                return list->hasActiveFocus();
            }));
            QTest::keyClick(&view->window(), Qt::Key_Down);
            QTest::keyClick(&view->window(), Qt::Key_Down);
            ASSERT_TRUE(settles(*view, [&] {
                QQuickItem *row = rowItem(satellite, 1);
                QQuickItem *mark = row ? row->findChild<QQuickItem *>(u"keyboardRow"_s) : nullptr;
                return mark && mark->isVisible();
            }));
            // The list keeps the keyboard once the window is still: no search bar takes it by itself.
            ASSERT_TRUE(view->waitStill());
            EXPECT_TRUE(list->hasActiveFocus());
            const QImage shot = view->screenshot(
                tabs ? u"main-window-tabs-keyboard"_s : u"main-window-keyboard"_s, QLatin1String(look));
            QQuickItem *row = rowItem(satellite, 1);
            ASSERT_TRUE(row);
            QQuickItem *mark = row->findChild<QQuickItem *>(u"keyboardRow"_s);
            ASSERT_TRUE(mark && mark->isVisible());
            const QColor accent = app::currentPalette().accent;
            const QColor edge = shot.pixelColor(mark->mapToScene(QPointF(mark->width() / 2, 1)).toPoint());
            EXPECT_TRUE(ViewHarness::near(edge, accent, 24)) << edge.name().toStdString();
            QQuickItem *ring = satellite->findChild<QQuickItem *>(u"focusRing"_s);
            ASSERT_TRUE(ring && ring->isVisible());
        }
    }
}

// The tab layout's now-playing sheet is a sheet, not a pane: the Daylight and paper sheets close with
// their own Close, and only a sheet without one gets the window's close pill, in a strip above it.
TEST_F(MainWindowView, TheNowPlayingSheetOfTheTabLayoutHasOneCloseThatCoversNothing) {
    for (const char *look : {"light", "paper", "classic"}) {
        SCOPED_TRACE(look);
        app::FakeClock clock;
        nowplaying::NowPlayingSheetPresenter presenter(
            nowplaying::NowPlayingSheetPresenter::Dependencies{nullptr, nullptr, &clock, {}});
        presenter.setChannel(app::Channel{u"ch-1"_s, u"Channel 1"_s, {}, u"Pop"_s, u"http://stream/1"_s});
        auto view = open(QLatin1String(look), {420, 700},
                         {{u"tabLayout"_s, true}, {u"withSongInfo"_s, true}, {u"activeChannel"_s, kPlaying}});
        ASSERT_TRUE(view);
        view->root()
            ->property("nowPlayingColumn")
            .value<QObject *>()
            ->setProperty("sheet", QVariant::fromValue(static_cast<QObject *>(&presenter)));
        QQmlComponent sheet(&view->engine());
        sheet.setData("import QtQuick\nimport Marlune.Nowplaying\n"
                      "Item { NowPlayingSheet { anchors.fill: parent; presenter: sheetPresenter } }",
                      QUrl(u"qrc:/test/SheetView.qml"_s));
        view->rootContext()->setContextProperty(u"sheetPresenter"_s, &presenter);
        view->root()->setProperty("nowPlayingSheetView", QVariant::fromValue(&sheet));
        QObject *windowState = state(*view);
        windowState->setProperty("showFullPlayer", true);
        ASSERT_TRUE(settles(*view, [&] { return shown(*view, u"nowPlayingSheet"_s) != nullptr; }));
        ASSERT_TRUE(view->waitStill());
        const QImage shot = view->screenshot(u"main-window-tabs-sheet"_s, QLatin1String(look));
        EXPECT_FALSE(presenter.inPane());
        const bool classic = QLatin1String(look) == u"classic";
        QQuickItem *pill = shown(*view, u"closeNowPlayingSheet"_s);
        EXPECT_EQ(pill != nullptr, classic);
        if (classic) {
            // The sheet starts below the pill's strip.
            QQuickItem *content = shown(*view, u"nowPlayingSheet"_s);
            EXPECT_GE(sceneRect(content).top(), sceneRect(pill).bottom());
            click(*view, pill);
        } else {
            QQuickItem *close = shown(*view, u"closeButton"_s);
            ASSERT_TRUE(close);
            QSignalSpy dismissed(&presenter, &nowplaying::NowPlayingSheetPresenter::dismissRequested);
            click(*view, close);
            EXPECT_EQ(dismissed.size(), 1);
            windowState->setProperty("showFullPlayer", false);
        }
        EXPECT_TRUE(settles(*view, [&] { return !shown(*view, u"nowPlayingSheet"_s); }));
        view->root()->setProperty("nowPlayingSheetView", QVariant());
    }
}
