// The now-playing panel, the sheet and the mini player in every look and state (nothing playing, a
// channel with artwork, a library song with its progress, reconnecting, with lyrics and without),
// saved as build/screenshots/<view>-<state>-<look>.png, with pixel checks of what each state must
// show. Images come from a fixture server, lyrics and song lengths from the metadata fixture server.
#include "NowPlayingFakes.h"

#include "Marlune/metadata/LyricsStore.h"
#include "Marlune/metadata/TrackDurationLookup.h"
#include "Marlune/model/Theme.h"
#include "Marlune/nowplaying/BlurredImage.h"
#include "Marlune/nowplaying/NowPlayingDetailPresenter.h"
#include "Marlune/nowplaying/NowPlayingSheetPresenter.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/ui/RemoteImageItem.h"

#include "FixtureServer.h"
#include "MetadataServer.h"
#include "TestEnvironment.h"
#include "ViewHarness.h"

#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <functional>

// Renders the now-playing panel, sheet, mini player and resume bar off fixture data in each look,
// saves the pictures and checks chosen pixels, sizes and visibilities. The suite starts an image
// server and a metadata server once, and its tests share them. A test puts a presenter into the
// wanted state, loads the QML view, waits for asynchronous data where the state needs it, and then
// calls settleImages() before taking the picture. Measuring earlier would catch half-loaded images
// or colours in mid-fade.
Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_NowplayingPlugin)

using namespace marlune;
using namespace marlune::nowplaying;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ViewHarness;

namespace {

// The names go to setTheme() and also end the screenshot file names. Light and dark are the
// Daylight looks, which some checks treat apart.
const char *const kLooks[] = {"light", "dark", "paper", "classic"};
// A flat, strong colour, so a single sampled pixel is enough to tell that the artwork is really
// drawn there.
const QColor kArtColor(0xE0, 0x70, 0x20);

// Holds what the tests share: temporary directories, two test pictures and the servers. All of it
// is static because starting the servers for each test would be wasteful, so no test may change it
// in a way that others notice.
class NowPlayingScreenshots : public test::ViewTest {
protected:
    // Runs once before the first test. The pictures are written into the directory before the
    // server that serves it starts, and a server that fails to start ends the setup there.
    static void SetUpTestSuite() {
        xdg_ = new test::TempXdgDirs;
        dir_ = new QTemporaryDir;
        QImage art(300, 300, QImage::Format_RGB32);
        art.fill(kArtColor);
        {
            // The block ends the painter before the image is saved. The dark band covers the top
            // 60 of 300 rows, a fifth of the height, so colour samples of the artwork must be
            // taken below it.
            QPainter p(&art);
            p.fillRect(QRect(0, 0, 300, 60), QColor(0x30, 0x20, 0x60));
        }
        art.save(dir_->filePath(u"art.png"_s));
        // A dark disc on a transparent ground, so whatever lies behind a station logo shows around
        // it.
        QImage logo(64, 64, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        {
            QPainter p(&logo);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(0x10, 0x10, 0x10));
            p.setPen(Qt::NoPen);
            p.drawEllipse(10, 10, 44, 44);
        }
        logo.save(dir_->filePath(u"logo.png"_s));
        images_ =
            new test::FixtureServer(test::FixtureServer::recordedServerScript(), {u"--root"_s, dir_->path()});
        ASSERT_TRUE(images_->start());
        metadata_ = new test::MetadataServer;
        ASSERT_TRUE(metadata_->start());
        // Every lyrics request gets these words, with an empty line between two verses and a
        // source for the credit line.
        metadata_->route(
            u"/lyrics"_s, 200,
            R"({"lyrics":"Under the blue moon light\nWe drove all night\n\nAnd the radio played\nOur song again","source":"genius"})");
        // Every song search reports a length of 200000 ms. The sheet test relies on it: a match 70
        // seconds into the song then stands at 0.35.
        metadata_->route(u"/search"_s, 200, R"({"resultCount":1,"results":[{"trackTimeMillis":200000}]})");
    }
    static void TearDownTestSuite() {
        // Deleted in the reverse order of creation, so the servers are gone before the directory
        // they read from.
        delete metadata_;
        delete images_;
        delete dir_;
        delete xdg_;
        // The theme and the system appearance belong to the whole process, so they are put back
        // for suites that run later in it.
        app::setSystemAppearanceDark(false);
        app::applyTheme(app::AppTheme::light);
    }

    // The address includes where the server listens, so this works only after the setup has
    // started it.
    static QString art() { return images_->url(u"/art.png"_s).toString(); }
    static QString logo() { return images_->url(u"/logo.png"_s).toString(); }
    // The default argument is evaluated at each call, thus after the server has started. Passing
    // an empty string gives a channel without a logo.
    static app::Channel hits(const QString &logoURL = logo()) {
        return app::Channel{u"7"_s, u"Hits One"_s, logoURL, u"Pop"_s, u"http://stream/7"_s};
    }

    // Waits until every picture of the view has loaded (or failed) and the fades it started are over.
    static void settleImages(ViewHarness &view) {
        ASSERT_TRUE(test::waitUntil(
            [&] {
                // Drawing a frame on each round keeps the scene moving while waiting; a view that
                // is not drawn may not get as far as asking for its pictures.
                view.grab();
                for (QQuickItem *item : view.items()) {
                    if (auto *image = qobject_cast<ui::RemoteImageItem *>(item);
                        image && image->status() == ui::RemoteImageItem::Status::Loading)
                        return false;
                    // Blurring is a job of its own that can still run after the source picture has
                    // loaded, so it is waited for separately.
                    if (auto *blur = qobject_cast<BlurredImageItem *>(item); blur && blur->loading()) return false;
                }
                return true;
            },
            30s));
        // Comes after the loading, because a picture that arrives can start a fade, and a pixel
        // taken during it would be a blend of two colours.
        ASSERT_TRUE(view.settleBehaviors()) << "a fade never ended";
    }
    static QColor at(const QImage &shot, QQuickItem *item, QPointF local) {
        // Turns a point in the item's own coordinates into a pixel of the picture. It relies on
        // the picture having one pixel per scene unit.
        return shot.pixelColor(item->mapToScene(local).toPoint());
    }
    QQuickItem *find(ViewHarness &view, const char *name) {
        // A missing item is reported under its name here, and null goes back to the caller.
        auto *item = view.find(QLatin1String(name));
        EXPECT_TRUE(item) << name;
        return item;
    }

    // Plain pointers, filled by the setup and not at program start, since the servers and
    // directories must not be made before the suite runs.
    static inline test::TempXdgDirs *xdg_ = nullptr;
    static inline QTemporaryDir *dir_ = nullptr;
    static inline test::FixtureServer *images_ = nullptr;
    static inline test::MetadataServer *metadata_ = nullptr;
};

} // namespace

TEST_F(NowPlayingScreenshots, DetailPanel) {
    // The states run from nothing to show, through a remembered channel, to a playing channel with
    // everything on and one that has lost its stream.
    enum State { Idle, LastPlayed, ChannelWithArtwork, Reconnecting };
    const std::pair<State, const char *> states[] = {{Idle, "idle"},
                                                     {LastPlayed, "last-played"},
                                                     {ChannelWithArtwork, "channel-artwork"},
                                                     {Reconnecting, "reconnecting"}};
    for (const char *look : kLooks) {
        for (const auto &[state, name] : states) {
            SCOPED_TRACE(std::string(name) + "-" + look);
            // The presenter outlives the view that shows it.
            app::FakeClock clock;
            // Declared before the presenter, which is given a pointer to it in one state, so it is
            // destroyed after the presenter.
            test::FakeSonosManager sonos;
            NowPlayingDetailPresenter presenter(clock);
            ViewHarness view({520, 900});
            view.setTheme(QLatin1String(look));
            // The state is set before the view loads, so the first frame already shows it and no
            // change from one state to another is pictured.
            switch (state) {
            case Idle:
                break;
            case LastPlayed:
                presenter.setLastChannel(hits());
                break;
            case ChannelWithArtwork:
                // Turns on everything optional at once: 900 seconds of sleep timer bring up the
                // countdown, and an active speaker brings up the volume row. Both are checked
                // below.
                presenter.setChannel(hits());
                presenter.setMcTrack(app::MCTrack{u"Blue Moon"_s, u"Night Shift"_s, QUrl(art())});
                presenter.setSleepUntil(clock.now().addSecs(900));
                presenter.setSonosManager(&sonos);
                sonos.setActiveDevice(u"Kitchen"_s);
                break;
            case Reconnecting:
                // The channel has no logo, so the placeholder plate is drawn and can be sampled.
                // The programme entry supplies the "06:00 – 09:00" line.
                presenter.setChannel(hits(QString()));
                presenter.setEpg(QList<app::EPGEntry>{{u"Morning Show"_s, {}, u"06:00"_s, u"09:00"_s, 0}});
                presenter.setIsReconnecting(true);
                break;
            }
            ASSERT_TRUE(view.load(u"qrc:/Marlune/Nowplaying/NowPlayingDetail.qml"_s,
                                  {{u"presenter"_s, QVariant::fromValue(&presenter)}}));
            settleImages(view);
            const QImage shot = view.screenshot(u"panel-"_s + QLatin1String(name), QLatin1String(look));
            const auto &palette = app::currentPalette();
            // A point close to the left edge and halfway down the 900 high view, beside the
            // content, where only the backdrop or the plain ground can show.
            const QColor side = shot.pixelColor(6, 450);
            if (state == ChannelWithArtwork) {
                auto *artwork = find(view, "artwork");
                ASSERT_TRUE(artwork);
                // The point is well below the dark band of the test picture, so it has to show the
                // main colour.
                EXPECT_TRUE(ViewHarness::near(at(shot, artwork, {190, 250}), kArtColor, 10));
                EXPECT_FALSE(ViewHarness::near(side, palette.ground, 8))
                    << "the blurred artwork shows behind the panel: " << side.name().toStdString();
                EXPECT_TRUE(find(view, "sleepCountdown")->isVisible());
                EXPECT_TRUE(find(view, "sonosVolume")->isVisible());
            } else {
                // The tolerance is tighter than in the backdrop check, so even a faint tint behind
                // the panel fails.
                EXPECT_TRUE(ViewHarness::near(side, palette.ground, 2))
                    << "no artwork, no backdrop: " << side.name().toStdString();
            }
            if (state == Reconnecting) {
                // The placeholder's plate is even: no shadow shows through it.
                QQuickItem *plate = find(view, "artPlaceholder");
                ASSERT_TRUE(plate && plate->isVisible());
                // One point lies towards the middle and one 14 units from the left and bottom
                // edges, where a shadow shining through would darken the plate.
                const QColor inner = at(shot, plate, {plate->width() * 0.3, plate->height() * 0.3});
                const QColor rim = at(shot, plate, {14, plate->height() - 14});
                EXPECT_TRUE(ViewHarness::near(inner, rim, 2))
                    << inner.name().toStdString() << " " << rim.name().toStdString();
                EXPECT_TRUE(find(view, "reconnecting")->isVisible());
                EXPECT_EQ(find(view, "detailLine")->property("text").toString(), u"06:00 – 09:00"_s);
            }
        }
    }
    // Each image was blurred once per view size, not once per frame or per look change.
    EXPECT_LE(BlurredImageItem::blurJobsStarted(), 2);
}

// The controls and texts always fit the panel: at the detail column of the smallest window (and of
// the default 1100 x 700 window) the artwork gives way, never the Stop, sleep and speaker buttons.
TEST_F(NowPlayingScreenshots, DetailPanelKeepsItsControlsOnScreenAtEverySize) {
    // The detail column below its 52-point header: three columns (window - 200 - 340 - 2 dividers) in
    // the Daylight looks, two (window - 320 - 1) in paper and classic.
    struct Case {
        const char *look;
        const char *size;
        // Worked example: 1100 less 200, 340 and 2 leaves 558 in the light look, and 1100 less 320
        // and 1 leaves 779 in the classic one. The height of 700 less the 52-point header is 648.
        QSize column;
    } const cases[] = {
        {"light", "minimum", {438, 528}},  {"dark", "minimum", {438, 528}},
        {"paper", "minimum", {579, 528}},  {"classic", "minimum", {579, 528}},
        {"light", "1100x700", {558, 648}}, {"classic", "1100x700", {779, 648}},
    };
    // Title, artist and album are all longer than the widest column tested, so each line is under
    // pressure at once.
    const app::PlexTrack track{u"t1"_s,
                               u"A very long song title that runs on past any column of the window"_s,
                               u"An artist whose name is also much longer than the column is wide"_s,
                               u"And an album title that keeps on going well beyond the edge"_s,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               u"/part"_s};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.look) + " " + c.size);
        app::FakeClock clock;
        test::FakeSonosManager sonos;
        NowPlayingDetailPresenter presenter(clock);
        // Everything that takes up height is switched on, since the check is only worth something
        // when the panel is at its fullest.
        presenter.setChannel(hits());
        presenter.setPlexTrack(track, QUrl(art()));
        presenter.setSleepUntil(clock.now().addSecs(900));
        presenter.setSonosManager(&sonos);
        ViewHarness view(c.column);
        view.setTheme(QLatin1String(c.look));
        ASSERT_TRUE(view.load(u"qrc:/Marlune/Nowplaying/NowPlayingDetail.qml"_s,
                              {{u"presenter"_s, QVariant::fromValue(&presenter)}}));
        settleImages(view);
        view.screenshot(u"panel-long-"_s + QLatin1String(c.size), QLatin1String(c.look));
        // Gives the lower edge in scene units. A missing item counts as far below any window, so
        // the comparison fails as well and nothing is read through a null pointer.
        const auto bottomOf = [&](const char *name) {
            QQuickItem *item = find(view, name);
            return item ? item->mapToScene(QPointF(0, item->height())).y() : 1e9;
        };
        for (const char *name : {"titleLine", "subtitleLine", "detailLine", "controlRow", "sleepCountdown"})
            EXPECT_LE(bottomOf(name), c.column.height()) << name << " is pushed below the window";
        // The control row's buttons are made by a repeater: found through the visual tree.
        const std::function<QQuickItem *(QQuickItem *, const QString &)> inTree = [&](QQuickItem *item,
                                                                                      const QString &name) {
            // Searches depth first through the visual children and returns the first item with
            // that name.
            if (item->objectName() == name) return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = inTree(child, name)) return found;
            // The cast gives this return the same type as the others; a bare nullptr would leave
            // the lambda with two different return types.
            return static_cast<QQuickItem *>(nullptr);
        };
        // Each button is checked at both ends: its lower edge inside the column and its upper edge
        // not above the top.
        for (const char *name : {"control-stop", "control-sleep", "control-sonos"}) {
            QQuickItem *button = inTree(view.root(), QLatin1String(name));
            ASSERT_TRUE(button) << name;
            EXPECT_LE(button->mapToScene(QPointF(0, button->height())).y(), c.column.height()) << name;
            EXPECT_GE(button->mapToScene(QPointF(0, 0)).y(), 0) << name;
        }
        // Collects controls that take the keyboard focus but carry no accessible name. The failure
        // text lists them.
        const QStringList unnamed = test::unnamedFocusableControls(view.window().contentItem());
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u", "_s).toStdString();
        QQuickItem *square = find(view, "artworkSquare");
        ASSERT_TRUE(square);
        // The artwork is the part that shrinks, from at most 380, but more than 100 must remain
        // even with the long texts.
        EXPECT_LE(square->height(), 380);
        EXPECT_GT(square->height(), 100) << "a long title leaves the artwork room at this size";
        // The square has to begin at least one unit above the title, so squeezing the layout
        // cannot swap or stack the two.
        EXPECT_LE(square->mapToScene(QPointF(0, 0)).y() + 1,
                  find(view, "titleLine")->mapToScene(QPointF(0, 0)).y());
    }
}

// The sheet of a playing channel keeps its transport and its output line on screen where the window is
// smallest: as the pane of the detail column of the smallest split window, and as the tab layout's sheet
// over the smallest window (the classic look's below the window's 38-point close strip). The artwork
// gives way to a long title and artist, never the controls.
TEST_F(NowPlayingScreenshots, SheetKeepsItsControlsOnScreenAtTheSmallestWindow) {
    struct Case {
        const char *look;
        const char *size;
        // The 542 of the classic tab case is the window height of 580 less the 38-point close
        // strip.
        QSize area;
        // Passed on to the presenter, so the sheet lays itself out as a pane of the split window
        // or as a sheet over the tabs.
        bool inPane;
    } const cases[] = {
        {"light", "pane-minimum", {438, 528}, true},  {"dark", "pane-minimum", {438, 528}, true},
        {"paper", "pane-minimum", {579, 528}, true},  {"classic", "pane-minimum", {579, 528}, true},
        {"light", "tabs-minimum", {420, 580}, false}, {"dark", "tabs-minimum", {420, 580}, false},
        {"paper", "tabs-minimum", {420, 580}, false}, {"classic", "tabs-minimum", {420, 542}, false},
    };
    // Points the lyrics and length lookups at the local metadata server, so no request leaves for
    // the public services.
    const app::RuntimeConfig config = metadata_->config();
    // The client and the length lookup are declared outside the loop, so they are shared by the
    // cases and outlive each presenter that points to them.
    app::HttpClient http;
    app::TrackDurationLookup durations(http, config);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.look) + " " + c.size);
        // A new engine, clock and lyrics store for each case, so nothing that one case played or
        // fetched shows in the next.
        test::PlayerRig rig(xdg_->configHome());
        app::LyricsStore lyrics(http, config);
        NowPlayingSheetPresenter presenter(
            NowPlayingSheetPresenter::Dependencies{&lyrics, &durations, &rig.clock, SearchHosts{}});
        presenter.setPlayer(&rig.engine);
        presenter.setChannel(hits());
        presenter.setStationLogoURL(logo());
        // Makes the skip buttons available, so the transport is at its widest in the narrowest
        // sheet.
        presenter.setSkipActions(true, true);
        presenter.setInPane(c.inPane);
        presenter.setTrack(u"A very long song title that runs on past any column of the window"_s,
                           u"An artist whose name is also much longer than the column is wide"_s,
                           QUrl(art()));
        ViewHarness view(c.area);
        view.setTheme(QLatin1String(c.look));
        ASSERT_TRUE(view.load(u"qrc:/Marlune/Nowplaying/NowPlayingSheet.qml"_s,
                              {{u"presenter"_s, QVariant::fromValue(&presenter)}}));
        settleImages(view);
        view.screenshot(u"sheet-long-"_s + QLatin1String(c.size), QLatin1String(c.look));
        const QRectF window(QPointF(0, 0), QSizeF(c.area));
        // Present and visible in every look. The transport differs: classic has its own and an
        // output card, light and dark share the station transport, and paper adds nothing to the
        // list.
        QStringList controls{u"stopButton"_s, u"title"_s, u"artist"_s, u"moreButton"_s};
        if (QLatin1String(c.look) == u"classic")
            controls << u"classicTransport"_s << u"outputCard"_s;
        else if (QLatin1String(c.look) != u"paper")
            controls << u"stationTransport"_s;
        // Shown in some states only: on screen whenever they show.
        const QStringList optional{u"outputPill"_s,   u"outputButton"_s,  u"outputLine"_s,
                                   u"favoriteStar"_s, u"favoriteHeart"_s, u"closeButton"_s};
        for (const QString &name : controls + optional) {
            QQuickItem *item = view.find(name);
            // An optional item that is absent or hidden passes, but once it shows it must fit like
            // the others. A required item falls through to the two assertions below.
            if (optional.contains(name) && !(item && item->isVisible())) continue;
            ASSERT_TRUE(item) << name.toStdString();
            ASSERT_TRUE(item->isVisible()) << name.toStdString();
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            // The box is shrunk by half a unit on each side, so a rounding remainder does not
            // count as sticking out: in a 438 wide window a right edge of 438.4 passes and 439
            // fails.
            EXPECT_TRUE(window.contains(box.adjusted(0.5, 0.5, -0.5, -0.5)))
                << name.toStdString() << " reaches out of the window: " << box.x() << "," << box.y() << " "
                << box.width() << "x" << box.height();
        }
        QQuickItem *square = view.find(u"artworkSquare"_s);
        ASSERT_TRUE(square);
        // The limit is lower than the panel's 100, because the sheet also has to fit its transport
        // and output line into the same height.
        EXPECT_GT(square->height(), 40) << "the artwork shrinks but stays";
    }
}

TEST_F(NowPlayingScreenshots, SheetInEveryLook) {
    // No title and channel with artwork cover live radio; the lyrics state adds a speaker, the
    // library song has a position of its own, and the last one has lost its stream.
    enum State { NoTitle, ChannelWithArtwork, WithLyrics, LibrarySong, Reconnecting };
    const std::pair<State, const char *> states[] = {{NoTitle, "no-title"},
                                                     {ChannelWithArtwork, "channel-artwork"},
                                                     {WithLyrics, "lyrics"},
                                                     {LibrarySong, "library-song"},
                                                     {Reconnecting, "reconnecting"}};
    const app::RuntimeConfig config = metadata_->config();
    app::HttpClient http;
    app::TrackDurationLookup durations(http, config);
    for (const char *look : kLooks) {
        for (const auto &[state, name] : states) {
            SCOPED_TRACE(std::string(name) + "-" + look);
            test::PlayerRig rig(xdg_->configHome());
            // A new store for each case, so the lyrics are fetched again and not carried over from
            // the look before.
            app::LyricsStore lyrics(http, config);
            NowPlayingSheetPresenter presenter(
                NowPlayingSheetPresenter::Dependencies{&lyrics, &durations, &rig.clock, SearchHosts{}});
            presenter.setPlayer(&rig.engine);
            presenter.setChannel(hits());
            presenter.setStationLogoURL(logo());
            // A favourite only in the artwork state, where the Daylight looks are later checked
            // for the star.
            presenter.setFavorite(state == ChannelWithArtwork, true);
            presenter.setSkipActions(true, true);
            test::FakeSonosManager sonos;
            ViewHarness view({440, 900});
            view.setTheme(QLatin1String(look));
            switch (state) {
            case NoTitle:
                break;
            case ChannelWithArtwork:
            case WithLyrics:
                presenter.setTrack(u"Blue Moon"_s, u"Night Shift"_s, QUrl(art()));
                // Says that the song was 70 seconds in at the present fake time. With the 200
                // seconds from the metadata server the progress bar must stand at 0.35, which is
                // measured at the end.
                presenter.setShazamMatch(
                    app::TaggedMatch{u"7"_s, app::MCTrack{u"Blue Moon"_s, u"Night Shift"_s, std::nullopt}, 70,
                                     rig.clock.now()});
                if (state == WithLyrics) {
                    // Switched on before the view loads. The words arrive later from the metadata
                    // server, so the test waits for them further down.
                    presenter.toggleLyrics();
                    // On a speaker: the volume row shows, and no song position.
                    presenter.setSonosManager(&sonos);
                    sonos.setActiveDevice(u"Kitchen"_s);
                    sonos.setVolume(45);
                }
                break;
            case LibrarySong:
                rig.engine.playQueue({test::librarySong(1), test::librarySong(2)}, 0);
                rig.players.last()->report(app::MediaPlayer::State::Playing);
                rig.players.last()->lengthMs = 200000;
                // 50 of 200 seconds puts the scrubber at a quarter.
                rig.players.last()->timeMs = 50000;
                presenter.setChannel(test::librarySong(1));
                presenter.setStationLogoURL(std::nullopt);
                presenter.setTrack(u"Song 1"_s, QString(), std::nullopt);
                // The engine takes over the length in its own time; without this wait the view
                // could be drawn while the duration is unknown and show no progress.
                ASSERT_TRUE(test::waitUntil([&] { return rig.engine.queueDuration() == 200; }));
                break;
            case Reconnecting:
                // The engine is brought into this state the real way: play the channel, let the
                // player report an error, then settle. The assertion stops the case if that did
                // not lead to reconnecting.
                rig.engine.play(hits());
                rig.players.last()->report(app::MediaPlayer::State::Error);
                rig.settle();
                ASSERT_TRUE(rig.engine.isReconnecting());
                presenter.setTrack(u"Blue Moon"_s, u"Night Shift"_s, std::nullopt);
                break;
            }
            ASSERT_TRUE(view.load(u"qrc:/Marlune/Nowplaying/NowPlayingSheet.qml"_s,
                                  {{u"presenter"_s, QVariant::fromValue(&presenter)}}));
            if (state == WithLyrics) {
                // Lyrics come over HTTP, and a picture taken too early would show the loading
                // state.
                ASSERT_TRUE(test::waitUntil([&] { return presenter.lyricsState() == u"text"_s; }));
            }
            if (state == ChannelWithArtwork) {
                // The fraction is valid only once the length lookup has answered, since the match
                // alone gives a position without a total.
                ASSERT_TRUE(test::waitUntil([&] { return presenter.songFraction().isValid(); }));
            }
            if (state == ChannelWithArtwork && app::isDaylightLook()) {
                // Only the Daylight looks are asked for a tint. It is waited for before the images
                // settle, so the picture is taken with the tint applied.
                ASSERT_TRUE(test::waitUntil([&] { return presenter.hasTint(); }));
            }
            settleImages(view);
            if (state == ChannelWithArtwork && app::isDaylightLook()) {
                // The bar shows at the next tick of its one-second timeline.
                ASSERT_TRUE(test::waitUntil([&] { return view.find(u"daylightProgress"_s)->isVisible(); }));
                // Draws the bar once now that it is visible, so the saved picture and the measured
                // widths include it.
                view.grab();
            }
            const QImage shot = view.screenshot(u"sheet-"_s + QLatin1String(name), QLatin1String(look));
            const auto &palette = app::currentPalette();
            // Every control the keyboard reaches says what it does to a screen reader.
            const QStringList unnamed = test::unnamedFocusableControls(view.window().contentItem());
            EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u", "_s).toStdString();

            if (state == LibrarySong) {
                auto *fill = find(view, "scrubFill");
                ASSERT_TRUE(fill);
                // Measured as a share of the bar, so the check holds for every look, however wide
                // its bar is.
                EXPECT_NEAR(fill->width() / find(view, "scrubBar")->width(), 0.25, 0.01);
                // Not every look has to contain these items, so a missing one passes; where one
                // exists it must be hidden, because a library song is not live.
                for (const QString &live : {u"liveLine"_s, u"liveBadge"_s}) {
                    if (auto *item = view.find(live)) {
                        EXPECT_FALSE(item->isVisible()) << live.toStdString();
                    }
                }
            }
            // The text must be on screen, and the volume slider with it because a speaker is
            // active in this state.
            if (state == WithLyrics) {
                EXPECT_TRUE(find(view, "lyricsText")->isVisible());
                EXPECT_TRUE(find(view, "volumeSlider")->isVisible());
            }
            if (app::isDaylightLook()) {
                // The top left corner, where no control or artwork lies over the background.
                const QColor top = shot.pixelColor(2, 2);
                if (state == NoTitle || state == Reconnecting || state == LibrarySong) {
                    // The deep blue is scaled by 0.62 and cut to whole numbers, which gives 21, 32
                    // and 45. The margin of 3 allows for rounding in the blend.
                    EXPECT_TRUE(ViewHarness::near(top, QColor(0x22 * 0.62, 0x34 * 0.62, 0x4A * 0.62), 3))
                        << "no artwork: black under the deep blue at 0.62: " << top.name().toStdString();
                }
                if (state == ChannelWithArtwork) {
                    auto *progress = find(view, "progressFill");
                    // The fill against its parent is the played share: 70 of 200 seconds, with a
                    // little room for whole pixels.
                    EXPECT_NEAR(progress->width() / progress->parentItem()->width(), 0.35, 0.02);
                    EXPECT_TRUE(find(view, "favoriteStar")->isVisible());
                }
            } else {
                // Beside the column, below the artwork's shadow.
                EXPECT_TRUE(ViewHarness::near(shot.pixelColor(2, 760), palette.ground, 2));
            }
        }
    }
}

TEST_F(NowPlayingScreenshots, MiniPlayerAndResumeBar) {
    // A template: the words in capitals are replaced for each case before loading. The item has
    // the size of the window, so scene positions and pixel positions agree.
    const QByteArray mini = R"(
import QtQuick
import Marlune.Nowplaying
Item {
    width: 420; height: 68
    property alias bar: bar
    MiniPlayer {
        id: bar
        objectName: "mini"
        anchors.fill: parent
        title: "Blue Moon"
        subtitle: "Night Shift"
        artURL: ART
        isReconnecting: RECONNECTING
        progress: PROGRESS
        hasPlayPause: SONG
        songIsPlaying: SONG ? true : undefined
        hasPrevious: SONG
        hasNext: SONG
    }
})";
    // The resume bar needs only the logo address filled in.
    const QByteArray resume = R"(
import QtQuick
import Marlune.Nowplaying
ResumeBar { width: 420; height: 68; channelId: "7"; name: "Hits One"; logo: "LOGO" })";
    struct Case {
        const char *name;
        // Either the marker for the served picture or a piece of QML that is inserted as it
        // stands, here an empty string literal.
        const char *art;
        bool reconnecting;
        // Also QML source: a function that returns a fixed fraction whatever it is called with, or
        // undefined for no progress line.
        const char *progress;
        bool song;
    };
    const Case cases[] = {{"channel-artwork", "ART", false, "(d) => 0.5", false},
                          {"library-song", "ART", false, "(d) => 0.25", true},
                          {"reconnecting", "\"\"", true, "undefined", false}};
    for (const char *look : kLooks) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + "-" + look);
            ViewHarness view({420, 68});
            view.setTheme(QLatin1String(look));
            QByteArray qml = mini;
            // The address needs quotes around it to be a QML string; the other value already has
            // them.
            const QByteArray artValue =
                QByteArray(c.art) == "ART" ? QByteArray("\"") + art().toUtf8() + "\"" : QByteArray(c.art);
            // The property name is part of the match, so just this value is replaced. Matching is
            // case-sensitive and leaves artURL itself alone.
            qml.replace("artURL: ART", QByteArray(QByteArray("artURL: ") + artValue));
            qml.replace("RECONNECTING", c.reconnecting ? "true" : "false");
            qml.replace("PROGRESS", c.progress);
            // Replaces each occurrence, so songIsPlaying turns into "true ? true : undefined" for
            // a song and "false ? true : undefined" for a channel, which leaves the playing state
            // unset.
            qml.replace("SONG", c.song ? "true" : "false");
            ASSERT_TRUE(view.loadText(qml));
            settleImages(view);
            const QImage shot = view.screenshot(u"mini-"_s + QLatin1String(c.name), QLatin1String(look));
            // The paper look and the reconnecting case are only pictured. The latter has neither
            // artwork nor progress to sample.
            if (QLatin1String(look) != u"paper"_s && !c.reconnecting) {
                const double fraction = c.song ? 0.25 : 0.5;
                const QColor cyan = app::currentPalette().cyan;
                // The line runs along the top row. At 0.5 it ends at 210 of 420, so 200 must be
                // cyan and 220 must not; at 0.25 it ends at 105, with samples at 95 and 115.
                EXPECT_TRUE(ViewHarness::near(shot.pixelColor(int(420 * fraction) - 10, 0), cyan, 12));
                EXPECT_FALSE(ViewHarness::near(shot.pixelColor(int(420 * fraction) + 10, 0), cyan, 12));
                // The middle of the artwork tile: 12 in from the left plus half of 44, at half the
                // bar's height. This is below the picture's dark band.
                EXPECT_TRUE(ViewHarness::near(shot.pixelColor(12 + 22, 34), kArtColor, 16))
                    << "the artwork tile: " << shot.pixelColor(34, 34).name().toStdString();
            }
        }
        // The resume bar has a single state, so it is pictured once for each look, after the mini
        // player's cases.
        ViewHarness view({420, 68});
        view.setTheme(QLatin1String(look));
        QByteArray qml = resume;
        qml.replace("LOGO", logo().toUtf8());
        ASSERT_TRUE(view.loadText(qml));
        settleImages(view);
        view.screenshot(u"mini-idle-resume"_s, QLatin1String(look));
    }
}
