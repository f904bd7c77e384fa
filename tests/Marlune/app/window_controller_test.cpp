// The window controller with the real stores against the provider fixture: where a chosen channel
// plays (cast, then speakers, then this computer), auto-play and its guards after the start-up
// loads, a "Play Channel" request waiting for its channel, the last channel remembered and found
// again at the next launch, skipping, favourites moved by a drag reaching the widget, a library
// song kept in the files without its login, the now-playing column fed by the routing with its
// buttons reaching the outputs, and the settings window and setup wizard made by the controller
// reaching the window's reactions.
#include "AppFixture.h"

#include "Marlune/app/AutoPlay.h"
#include "Marlune/app/MainWindowController.h"
#include "Marlune/app/SpeakerOutput.h"
#include "Marlune/app/TabListModels.h"
#include "Marlune/app/WindowPreferences.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/model/TabRules.h"
#include "Marlune/nowplaying/NowPlayingColumn.h"
#include "Marlune/platform/SettingsFileProblems.h"
#include "Marlune/settings/OnboardingModel.h"
#include "Marlune/settings/SettingsSheets.h"
#include "Marlune/settings/SettingsViewModel.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/FavoritesStore.h"
#include "Marlune/sources/MusicChoiceStore.h"
#include "Marlune/streamserver/CastManager.h"
#include "Marlune/system/WidgetBridge.h"
#include "Marlune/system/WindowIconChoices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QSignalSpy>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

namespace {

// Speakers that answer at once and remember what they were asked to play.
class FakeSpeakers final : public SpeakerOutput {
public:
    // Whether speaker output is on and whether a speaker is chosen are set separately, so a test
    // can build the mixed states in which the controller must not route to the speakers.
    bool on = false;
    bool active = false;
    QStringList played;
    int stops = 0;
    QObject *views = nullptr; // what manager() answers

    bool enabled() const override { return on; }
    bool hasActiveSpeaker() const override { return active; }
    // The channel is kept but not reported while no speaker is active, so clearing active alone
    // makes the speakers look idle.
    std::optional<Channel> playingChannel() const override { return active ? playing_ : std::nullopt; }
    void playOnActiveSpeaker(const Channel &channel) override {
        played << channel.id;
        // Stored before the signal, because listeners read playingChannel() while handling it.
        playing_ = channel;
        Q_EMIT playingChannelChanged();
    }
    // Only counts and forgets the channel. The played list stays, so a test can still check what
    // was asked for earlier.
    void stop() override {
        ++stops;
        playing_.reset();
        Q_EMIT playingChannelChanged();
    }
    std::optional<QString> error() const override { return error_; }
    void clearError() override { setError(std::nullopt); }
    // Emits on every call, also when the value is unchanged. An empty string is an error that is
    // present, which differs from nullopt.
    void setError(const std::optional<QString> &error) {
        error_ = error;
        Q_EMIT errorChanged();
    }
    void setPlayer(PlayerManager *) override {}
    QObject *manager() override { return views; }

private:
    std::optional<Channel> playing_;
    std::optional<QString> error_;
};

// Runs the real controller and stores on the fixture's settings, clock and provider, and replaces
// only the outputs that would need devices. Tests save settings first, then call makeController(),
// then either run startupTask() to its end or call windowShown() and wait for the lists.
class ControllerTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        widgets = std::make_unique<WidgetBridge>(*appGroup, clock);
    }
    void TearDown() override {
        // The controller holds a reference to the widget bridge, and the bridge one to the app
        // group store of the base fixture, so they are taken down in that order.
        controller.reset();
        widgets.reset();
        AppFixture::TearDown();
    }
    // Can be called again within a test to act as the next launch: the new controller finds the
    // settings, widget store and clock as the previous one left them.
    void makeController() {
        AppEnvironment env = environment();
        env.makeSpeakers = [this](AppStores &) {
            auto made = std::make_unique<FakeSpeakers>();
            // The stores own the speakers, and this pointer only watches them. It is replaced by
            // each makeController() and dangles once the controller is gone.
            speakers = made.get();
            return made;
        };
        // Without this the new controller would be built before the assignment destroyed the old
        // one, and two would work on the same stores for a moment.
        controller.reset();
        controller = std::make_unique<MainWindowController>(
            env, *widgets,
            MainWindowController::Options{
                false, [this](const Channel &channel, const std::optional<ResolvedTrack> &) {
                    castHandOffs << channel.id;
                }});
    }
    // The provider's lineup saved as the primary source, optionally with an auto-play channel.
    void saveProvider(const QString &autoPlayId = {}) {
        useLineup();
        AppSettings settings = providerSettings();
        settings.autoPlayChannelId = autoPlayId;
        // Goes through a short-lived store on the same cloud, defaults and secrets that the
        // controller's own store uses, so a controller made afterwards finds the provider already
        // configured.
        SettingsStore(*cloud, *defaults, secrets.get()).save(settings);
    }
    AppStores &stores() { return controller->stores(); }
    // Asks this computer's player only. It is nullopt while a cast or a speaker plays, which is
    // how the tests see that local playback stopped.
    std::optional<QString> localId() {
        const auto current = stores().player->currentChannel();
        return current ? std::optional(current->id) : std::nullopt;
    }
    Channel channel(const QString &id) {
        for (const Channel &c : controller->allChannels())
            if (c.id == id) return c;
        // ADD_FAILURE records the failure but does not leave the test, so an empty channel is
        // returned for the caller to go on with.
        ADD_FAILURE() << "no channel " << id.toStdString();
        return {};
    }

    std::unique_ptr<WidgetBridge> widgets;
    std::unique_ptr<MainWindowController> controller;
    FakeSpeakers *speakers = nullptr;
    QStringList castHandOffs;
};

} // namespace

TEST_F(ControllerTest, AChosenChannelPlaysOnTheCastThenTheSpeakersThenThisComputer) {
    saveProvider();
    makeController();
    runTask(controller->startupTask());
    const Channel pulse = channel(u"102"_s);
    enum Route { cast, speaker, local };
    // Speakers are used only when they are both on and chosen. One without the other falls back to
    // this computer, and a connected cast comes before everything else.
    const struct {
        bool castConnected, speakersOn, speakerChosen;
        Route expected;
    } cases[] = {
        {false, false, false, local}, {false, true, false, local}, {false, false, true, local},
        {false, true, true, speaker}, {true, true, true, cast},    {true, false, false, cast},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "cast " << c.castConnected << " speakers " << c.speakersOn
                                        << " chosen " << c.speakerChosen);
        // Each case begins with another channel playing here, so an empty localId() afterwards
        // shows that playback was really ended and not merely never begun.
        stores().player->play(channel(u"101"_s));
        stores().castManager->setConnected(c.castConnected);
        speakers->on = c.speakersOn;
        speakers->active = c.speakerChosen;
        QCoreApplication::processEvents(); // a connecting cast takes over what plays here
        // Connecting the cast above may already have handed 101 over. The records are cleared so
        // that they hold only what playChannel() causes.
        speakers->played.clear();
        castHandOffs.clear();
        // Choosing a channel has to empty the search field, which is checked below for every
        // route.
        controller->state()->setSearchText(u"pul"_s);

        controller->playChannel(pulse);
        QCoreApplication::processEvents(); // the cast hand-over is queued

        EXPECT_EQ(controller->state()->searchText(), u"");
        EXPECT_EQ(castHandOffs, c.expected == cast ? QStringList{u"102"_s} : QStringList{});
        EXPECT_EQ(speakers->played, c.expected == speaker ? QStringList{u"102"_s} : QStringList{});
        EXPECT_EQ(localId(), c.expected == local ? std::optional(u"102"_s) : std::nullopt)
            << "this computer stops whenever another route plays";
        if (c.expected == speaker || c.expected == local) {
            EXPECT_EQ(controller->activeChannel()->id, u"102");
            EXPECT_EQ(controller->lists()->satelliteModel()->property("currentChannelId").toString(), u"102")
                << "the playing row is highlighted wherever it plays";
        }
        // Back to nothing connected and nothing playing, so no state leaks into the next case.
        stores().castManager->setConnected(false);
        stores().player->stop();
    }

    // Connecting a cast while this computer plays hands the channel over and stops here.
    stores().player->play(pulse);
    castHandOffs.clear();
    stores().castManager->setConnected(true);
    ASSERT_TRUE(waitUntil([&] { return !castHandOffs.isEmpty(); }));
    EXPECT_EQ(castHandOffs, QStringList{u"102"_s});
    EXPECT_EQ(localId(), std::nullopt);
}

TEST(AutoPlayDecision, EachGuardHoldsAutoPlayBack) {
    using std::chrono::milliseconds;
    // One millisecond past the interval. The interval has to be exceeded: exactly
    // kAutoPlayInterval still counts as too soon, as the case near the end of the table shows.
    const milliseconds past = kAutoPlayInterval + milliseconds(1);
    // The flags stand for a channel to play, local playback, a connected cast, something playing
    // on that cast and an active speaker, followed by the time since the last auto-play. Each
    // holding case differs from the first one only in what its guard needs.
    const struct {
        AutoPlayInputs in;
        AutoPlayDecision expected;
    } cases[] = {
        {{true, false, false, false, false, past}, AutoPlayDecision::fire},
        {{false, false, false, false, false, past}, AutoPlayDecision::noChannel},
        {{true, true, false, false, false, past}, AutoPlayDecision::playingLocally},
        {{true, false, true, true, false, past}, AutoPlayDecision::casting},
        // A connected cast with nothing on it does not hold auto-play back.
        {{true, false, true, false, false, past}, AutoPlayDecision::fire},
        {{true, false, false, false, true, past}, AutoPlayDecision::speakerActive},
        {{true, false, false, false, false, kAutoPlayInterval}, AutoPlayDecision::tooSoon},
        {{true, false, false, false, false, milliseconds(0)}, AutoPlayDecision::tooSoon},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(decideAutoPlay(cases[i].in), cases[i].expected) << "case " << i;
}

TEST_F(ControllerTest, AutoPlayFiresAfterBothLoadsAndOnlyOncePer1800Seconds) {
    // A Music Choice channel: found only once the Music Choice load has finished too.
    saveProvider(u"201"_s);
    makeController();
    runTask(controller->startupTask());
    EXPECT_EQ(localId(), u"201"_s);
    EXPECT_EQ(controller->state()->activeTab(), tabs::kMusic);
    EXPECT_EQ(controller->state()->resumeScrollId(), u"201");
    EXPECT_TRUE(stores().mcStore->isMonitoring());
    const auto firedAt = controller->autoPlayer().lastAutoPlayFireAt();
    ASSERT_TRUE(firedAt);

    // The guards run in turn from here: first something plays, then the time is not up, then a
    // speaker is chosen. Each step removes the previous obstacle so that just one is left.
    EXPECT_FALSE(controller->autoPlayer().autoPlay(u"test"_s)) << "something plays";
    stores().player->stop();
    // Lands exactly on 1800 s after the first start, which is not enough. The further second below
    // passes the limit.
    clock.advance(kAutoPlayInterval);
    EXPECT_FALSE(controller->autoPlayer().autoPlay(u"test"_s)) << "not yet past 1800 s";
    speakers->active = true;
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(controller->autoPlayer().autoPlay(u"test"_s)) << "a speaker is chosen";
    speakers->active = false;
    // The refused attempts did not restart the interval. Otherwise this call, one second after the
    // last refusal at the limit, would be refused too.
    EXPECT_TRUE(controller->autoPlayer().autoPlay(u"test"_s));
    EXPECT_EQ(localId(), u"201"_s);
    EXPECT_EQ(controller->autoPlayer().lastAutoPlayFireAt(), clock.now());
}

TEST_F(ControllerTest, APlayRequestWaitsUntilItsChannelIsListed) {
    saveProvider();
    // Stored before the controller exists, as when the request itself starts the program.
    widgets->setPendingPlay(u"103"_s);
    makeController();
    controller->windowShown(); // the lists are still loading: the id is held
    EXPECT_EQ(localId(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return localId() == u"103"_s; }));
    EXPECT_EQ(controller->state()->activeTab(), tabs::kSatellite) << "the tab that lists it";
    // Taking a request also removes it, so an empty answer here means the controller already took
    // it and it cannot play a second time.
    EXPECT_FALSE(widgets->takePendingPlay()) << "the request is used up";

    // A request arriving while the window runs plays at once.
    widgets->setPendingPlay(u"101"_s);
    controller->playChannelRequested();
    EXPECT_EQ(localId(), u"101"_s);
}

TEST_F(ControllerTest, APlayRequestShowsTheTabThatHoldsItsChannelAndNeverStopsIt) {
    saveProvider();
    makeController();
    controller->windowShown();
    runTask(controller->startupTask());
    // Puts 102 in both the favourites and the satellite list. The table expects the favourites tab
    // to win, while 101 is found under satellite and 201 under music.
    controller->toggleFavorite(u"102"_s);
    const auto request = [&](const QString &id) {
        widgets->setPendingPlay(id);
        controller->playChannelRequested();
    };
    const struct {
        const char *id;
        int tab;
    } cases[] = {{"101", tabs::kSatellite}, {"102", tabs::kFavorites}, {"201", tabs::kMusic}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Starts each case from a tab that none of them expects, so a request that failed to
        // switch tabs would be noticed.
        controller->state()->setActiveTab(tabs::kRadio);
        request(QLatin1String(c.id));
        EXPECT_EQ(localId(), QLatin1String(c.id));
        EXPECT_EQ(controller->state()->activeTab(), c.tab);
        EXPECT_EQ(controller->state()->resumeScrollId(), QLatin1String(c.id));
    }

    // Asked again for what plays: it goes on playing, here and on a speaker.
    request(u"201"_s);
    // A request means "play this" and is not a toggle, so asking for the channel that already
    // plays must not stop it.
    EXPECT_EQ(localId(), u"201"_s);
    stores().player->stop();
    speakers->on = speakers->active = true;
    request(u"103"_s);
    request(u"103"_s);
    // The second request for 103 adds no entry: the speaker is not told to start again what it
    // already plays.
    EXPECT_EQ(speakers->played, QStringList{u"103"_s});
    EXPECT_EQ(speakers->stops, 0);
    EXPECT_EQ(controller->activeChannel()->id, u"103"_s);
}

TEST_F(ControllerTest, ARequestLeftByAStartThatOpenedNoWindowIsNotPlayedLater) {
    saveProvider();
    widgets->setPendingPlay(u"101"_s); // `marlune --play-channel 101` that never showed a window
    // One second beyond the lifetime of a request. The clock moves before the controller is made,
    // so the request is already stale when the window first looks for it.
    clock.advance(WidgetBridge::kPendingPlayLifetime + std::chrono::seconds(1));
    makeController();
    controller->windowShown();
    runTask(controller->startupTask());
    EXPECT_EQ(localId(), std::nullopt);
    EXPECT_FALSE(widgets->takePendingPlay());
}

TEST_F(ControllerTest, QuittingWithdrawsTheWidgetsNowPlayingRecord) {
    saveProvider();
    makeController();
    controller->windowShown();
    runTask(controller->startupTask());
    controller->playChannelId(u"101"_s);
    // Opens the group store by its path on each call instead of asking the bridge, so it sees the
    // record as another reader of the file would.
    const auto stored = [&] {
        return UserDefaults(appGroup->filePath()).data(QLatin1String(WidgetBridge::kNowPlayingKey));
    };
    ASSERT_TRUE(stored());
    EXPECT_EQ(decode<WidgetNowPlaying>(*stored())->isActive, true);
    // Destroying the controller stands for quitting. The widget bridge lives on in the fixture, so
    // the record has to be withdrawn by the controller's own shutdown.
    controller.reset();
    EXPECT_FALSE(stored()) << "no record says the channel still plays";
}

TEST_F(ControllerTest, TheShownTabFollowsTheStoredDefaultAndTheHiddenTabs) {
    saveProvider();
    defaults->setValue(QLatin1String(tabs::kDefaultTabKey), 1); // open on Music
    makeController();
    controller->handleLayoutAppear();
    // The stored default cannot be honoured yet because the music tab appears only once its
    // channels are loaded. Until then the first visible tab stands in.
    EXPECT_EQ(controller->state()->activeTab(), tabs::kSatellite) << "no music tab before Music Choice loads";
    runTask(controller->startupTask());
    EXPECT_EQ(controller->state()->activeTab(), tabs::kMusic) << "the default tab once it shows";

    // Hiding the shown tab shows the first visible one.
    controller->preferences()->setHiddenTabs(u"1"_s);
    EXPECT_EQ(controller->state()->activeTab(), tabs::kSatellite);
    controller->state()->setActiveTab(tabs::kRadio);
    // Replaces the earlier value, so Music is visible again while Satellite and the shown Radio
    // tab are hidden. Music is then the first one left.
    controller->preferences()->setHiddenTabs(u"0,4"_s);
    EXPECT_EQ(controller->state()->activeTab(), tabs::kMusic);

    // A tab picked before the default tab shows is kept.
    controller->preferences()->setHiddenTabs({});
    makeController();
    controller->handleLayoutAppear();
    // Picked between the window appearing and the lists loading. The default is still Music, and
    // the end of the loads must not pull the user away from Radio.
    controller->state()->setActiveTab(tabs::kRadio);
    runTask(controller->startupTask());
    EXPECT_EQ(controller->state()->activeTab(), tabs::kRadio);
}

TEST_F(ControllerTest, TheRadioDirectoryServerComesFromTheRuntimeSettings) {
    config = meta.config({{QLatin1String(RadioBrowserStore::kBaseURLKey), sourcesBase(u"/"_s)}});
    AppEnvironment env = environment();
    // Emptied so that the address can only come from the runtime settings. The request arriving at
    // the fixture's server below then proves that they were read.
    env.radioBaseURL.clear();
    AppStores stores(env);
    runTask(stores.radioStore->loadStats());
    EXPECT_TRUE(sourcesTargets().contains(u"/json/stats"_s)) << sourcesTargets().join(u' ').toStdString();
}

TEST_F(ControllerTest, TheLastLiveChannelIsRememberedAndShownAtTheNextLaunch) {
    saveProvider();
    makeController();
    runTask(controller->startupTask());
    // Played through the controller, which records it as the last channel at once and not only on
    // exit.
    controller->playChannelId(u"103"_s);
    EXPECT_EQ(controller->preferences()->lastChannelId(), u"103");
    // A library song is never the last channel.
    stores().player->play(Channel{u"mrl-7"_s, u"Song"_s, {}, {}, u"http://127.0.0.1:9/song"_s});
    EXPECT_EQ(controller->preferences()->lastChannelId(), u"103");
    stores().player->stop();

    // Next launch: once a source lists it, the window shows its tab and scrolls to it.
    makeController();
    // The id is stored, but no source has listed a channel yet, so there is nothing to resolve it
    // to. It is looked up again when the loads are done.
    EXPECT_EQ(controller->lastChannel(), std::nullopt);
    runTask(controller->startupTask());
    ASSERT_TRUE(controller->lastChannel());
    EXPECT_EQ(controller->lastChannel()->id, u"103");
    EXPECT_EQ(controller->lastChannelItem()[u"name"_s], u"Octane"_s);
    EXPECT_EQ(controller->state()->activeTab(), tabs::kSatellite);
    EXPECT_EQ(controller->state()->resumeScrollId(), u"103");
}

TEST_F(ControllerTest, SkippingStepsThroughTheChannelsFavouritesFirst) {
    saveProvider();
    makeController();
    runTask(controller->startupTask());
    controller->skipChannel(+1);
    EXPECT_EQ(localId(), std::nullopt) << "nothing plays: nothing to skip from";
    controller->playChannelId(u"101"_s);
    // With no favourites, skipping follows the channel list, from 101 to 102 and back.
    controller->skipChannel(+1);
    EXPECT_EQ(localId(), u"102"_s);
    controller->skipChannel(-1);
    EXPECT_EQ(localId(), u"101"_s);

    // Favourites keep the order in which they were added, here 103 before 102, the reverse of the
    // channel list. The skips below therefore show which of the two lists is used.
    controller->toggleFavorite(u"103"_s);
    controller->toggleFavorite(u"102"_s);
    controller->skipChannel(+1);
    EXPECT_EQ(localId(), u"103"_s) << "from a channel that is no favourite: the first favourite";
    controller->skipChannel(+1);
    EXPECT_EQ(localId(), u"102"_s);
}

TEST_F(ControllerTest, TheNowPlayingColumnFollowsWhatPlaysAndItsButtonsReachTheOutputs) {
    saveProvider();
    makeController();
    runTask(controller->startupTask());
    marlune::nowplaying::NowPlayingColumn &column = *controller->nowPlaying();
    EXPECT_FALSE(column.showsSheet());

    controller->playChannelId(u"101"_s);
    EXPECT_TRUE(column.showsSheet());
    EXPECT_EQ(column.sheet()->stationName(), u"Hits 1"_s);
    EXPECT_TRUE(column.sheet()->canNext());
    // The signals are emitted directly in place of clicks on the buttons. The controller has to be
    // connected to them for anything to happen.
    Q_EMIT column.nextRequested();
    EXPECT_EQ(localId(), u"102"_s);
    EXPECT_EQ(column.sheet()->stationName(), u"The Pulse"_s);
    Q_EMIT column.previousRequested();
    EXPECT_EQ(localId(), u"101"_s);

    // A speaker that plays is stopped too, after this computer.
    speakers->on = speakers->active = true;
    // Started on the fake directly, past the controller's routing, so 101 goes on playing here and
    // Stop has two outputs to end.
    speakers->playOnActiveSpeaker(channel(u"103"_s));
    Q_EMIT column.stopRequested();
    EXPECT_EQ(localId(), std::nullopt);
    // This computer stops within the signal, but the speaker's stop comes later, so it is waited
    // for.
    EXPECT_TRUE(waitUntil([&] { return speakers->stops == 1; }));
    EXPECT_FALSE(column.showsSheet());

    // Idle: the panel offers the last channel, and Resume plays it (here, the speakers gone).
    speakers->on = speakers->active = false;
    // Still 101: the channel started directly on the speaker did not take its place as the last
    // channel.
    EXPECT_EQ(column.detail()->lastChannelName(), u"Hits 1"_s);
    Q_EMIT column.resumeRequested();
    EXPECT_EQ(localId(), u"101"_s);
    EXPECT_TRUE(column.showsSheet());
}

TEST_F(ControllerTest, TheOutputPickerIsOfferedOnlyWhileSpeakerOutputIsOn) {
    makeController();
    QObject manager;
    speakers->views = &manager;
    QSignalSpy offeredChanged(controller.get(), &MainWindowController::offeredSpeakersChanged);
    const auto offered = [&] { return controller->property("offeredSpeakers").value<QObject *>(); };
    EXPECT_EQ(offered(), nullptr);
    // The manager stays available through this property even while speaker output is off. Only
    // offeredSpeakers hides it.
    EXPECT_EQ(controller->property("speakers").value<QObject *>(), &manager);

    for (const bool on : {true, false}) {
        speakers->on = on;
        // The fake's flag is a plain field that announces nothing, so the signal is sent by hand
        // for the controller to look at it again.
        Q_EMIT speakers->enabledChanged();
        EXPECT_EQ(offered(), on ? &manager : nullptr) << on;
    }
    EXPECT_EQ(offeredChanged.size(), 2);
}

TEST_F(ControllerTest, AFavouritesDragReordersThemAndTheWidgetFollows) {
    saveProvider();
    makeController();
    controller->windowShown();
    // The favourites are toggled by id, so the channels have to be listed first.
    ASSERT_TRUE(waitUntil([&] { return stores().channelStore->channels().size() >= 3; }));
    for (const QString &id : {u"101"_s, u"102"_s, u"103"_s})
        controller->toggleFavorite(id);
    const auto widgetNames = [&] {
        QStringList names;
        for (const auto &favorite : widgets->lastWidgetFavorites())
            names << favorite.name;
        return names;
    };
    ASSERT_TRUE(waitUntil([&] { return widgetNames().size() == 3; }));
    EXPECT_EQ(widgetNames(), (QStringList{u"Hits 1"_s, u"The Pulse"_s, u"Octane"_s}));

    // Moves the row at index 2 to the front: 101, 102, 103 becomes 103, 101, 102.
    controller->moveFavorites(QList<int>{2}, 0);
    // Not waited for, unlike the first update: the widget has to hold the new order as soon as the
    // move returns.
    EXPECT_EQ(widgetNames(), (QStringList{u"Octane"_s, u"Hits 1"_s, u"The Pulse"_s}));
    EXPECT_TRUE(appGroup->contains(QLatin1String(WidgetBridge::kFavoritesKey)));
}

// A library song's addresses carry a login that replays. Saved as a favourite and playing, it is
// written to the settings, the synchronised store and the widget file without it; the next start
// signs it for the configured server again, and a new password signs it anew.
TEST_F(ControllerTest, ALibrarySongIsStoredWithoutItsLoginAndSignedForTheServerWhenRead) {
    AppSettings settings;
    settings.marluneServerUrl = u"http://127.0.0.1:9"_s;
    settings.marluneServerUser = u"ann"_s;
    settings.marluneServerPass = u"first-pass"_s;
    SettingsStore(*cloud, *defaults, secrets.get()).save(settings);
    makeController();
    controller->windowShown();
    const MarluneServerStore &server = *stores().marluneStore;
    ASSERT_TRUE(waitUntil([&] { return server.isConfigured(); }));
    SubSong sub;
    sub.id = u"7"_s;
    sub.title = u"Blue in Green"_s;
    sub.artist = u"Miles"_s;
    sub.coverArt = u"al-7"_s;
    const Channel song = server.songChannel(sub);
    // Derived from the login and kept, together with the salt, for the search through the stored
    // files below.
    const QString token = server.access().stableToken();
    const QString salt = server.access().stableSalt();
    ASSERT_FALSE(token.isEmpty());
    ASSERT_TRUE(song.url.contains(token) && song.logo.contains(token));

    stores().favoritesStore->toggle(song);
    stores().player->play(song);
    ASSERT_TRUE(waitUntil([&] {
        return widgets->lastWidgetFavorites().size() == 1 && widgets->lastWidgetNowPlaying().isActive;
    }));
    // Reads the raw bytes of all three files, so a login is found wherever it sits in them. The
    // stores are flushed first because changes may still be held in memory.
    const auto written = [&] {
        for (auto *file : {defaults.get(), appGroup.get()})
            file->flush();
        cloud->flush();
        QByteArray bytes;
        for (const char *name : {"settings.json", "cloud.json", "group.json"}) {
            QFile file(dirs.configHome() + u"/marlune/"_s + QLatin1String(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
            bytes += file.readAll();
        }
        return bytes;
    };
    const QByteArray bytes = written();
    // Proves that the song really was written. If nothing had been stored, the checks for missing
    // logins would pass without testing anything.
    EXPECT_GE(bytes.count("getCoverArt.view?"), 3) << "a favourite in two stores and the widget's logo";
    for (const QString &login : {token, salt, u"u=ann"_s})
        EXPECT_FALSE(bytes.contains(login.toUtf8())) << login.toStdString();

    // The next start: the favourite plays from the configured server with its login.
    stores().player->stop();
    makeController();
    controller->windowShown();
    ASSERT_TRUE(waitUntil([&] { return stores().marluneStore->isConfigured(); }));
    ASSERT_EQ(stores().favoritesStore->radioSnapshots().size(), 1);
    // The whole channel is equal again, signed addresses included, so the same login yields the
    // same token and salt at every start and the song keeps its identity.
    EXPECT_EQ(stores().favoritesStore->radioSnapshots()[0], song)
        << stores().favoritesStore->radioSnapshots()[0].url.toStdString();

    settings = stores().settingsStore->settings();
    settings.marluneServerPass = u"second-pass"_s;
    stores().settingsStore->save(settings);
    // Read right after the save without waiting: the server store has to take up the new password
    // at once.
    const QString newToken = stores().marluneStore->access().stableToken();
    ASSERT_NE(newToken, token);
    // value(0) gives an empty channel if the list is empty, so the checks below fail cleanly
    // instead of reading out of range.
    const Channel resigned = stores().favoritesStore->radioSnapshots().value(0);
    EXPECT_TRUE(resigned.url.contains(newToken) && resigned.logo.contains(newToken))
        << resigned.url.toStdString();
    EXPECT_FALSE(resigned.url.contains(token));
    EXPECT_FALSE(written().contains(newToken.toUtf8()));
}

TEST_F(ControllerTest, AFriendsChannelPlaysByNameOrTheNoticeSaysItIsMissing) {
    saveProvider();
    makeController();
    controller->windowShown();
    ASSERT_TRUE(waitUntil([&] { return controller->allChannels().size() >= 3; }));

    // Spaces around the name and its case are ignored, so this finds The Pulse.
    controller->tuneToFriend(u"  the PULSE "_s);
    EXPECT_EQ(localId(), u"102"_s);
    EXPECT_EQ(controller->state()->friendToast(), QString());

    controller->tuneToFriend(u" Deep Cuts"_s);
    // An unknown name leaves what plays alone. The notice quotes the name exactly as it was given,
    // leading space included.
    EXPECT_EQ(localId(), u"102"_s);
    EXPECT_EQ(controller->state()->friendToast(), u"You don't have \" Deep Cuts\" in your library."_s);
}

TEST_F(ControllerTest, ASettingsFileProblemShowsInTheWindowUntilDismissed) {
    SettingsFileProblems &problems = SettingsFileProblems::shared();
    // The problem list is shared by the whole process, so a notice left by an earlier test has to
    // be cleared before this one looks.
    problems.dismissNotice();
    // Found before the window is made: a widget file that cannot be read.
    const QString group = QFileInfo(appGroup->filePath()).dir().filePath(u"other-group.json"_s);
    {
        // The inner block closes the file before it is read again, so the truncated JSON is really
        // on disk.
        QFile damaged(group);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"values\": {");
    }
    // Opening the store finds the damage and reports it while no window exists. The controller
    // made next has to pick up the waiting notice.
    UserDefaults unreadable(group);
    makeController();
    const QString keptAside = controller->state()->settingsNotice();
    // Only the beginning is compared, because the name of the kept copy ends in a part that
    // varies.
    EXPECT_TRUE(keptAside.startsWith(u"Marlune couldn't read other-group.json and kept it aside as "_s +
                                     group + u".unreadable-"_s))
        << keptAside.toStdString();
    controller->dismissNotice(u"settings"_s);
    EXPECT_EQ(controller->state()->settingsNotice(), QString());
    EXPECT_EQ(problems.notice(), QString());

    // Found while the window shows.
    problems.cannotSave(defaults->filePath(), u"No space left on device"_s);
    EXPECT_EQ(controller->state()->settingsNotice(),
              u"Marlune can't save its settings: No space left on device"_s);
    // Dismissed, it stays away: each problem is said once.
    controller->dismissNotice(u"settings"_s);
    // The same problem with the same file as before, so the dismissed notice must not return.
    problems.cannotSave(defaults->filePath(), u"No space left on device"_s);
    EXPECT_EQ(controller->state()->settingsNotice(), QString());
}

// The player's, the speakers' and the friends' notices reach the window, and a click on one clears
// that one at once, long before its own delay.
TEST_F(ControllerTest, ANoticeShowsUntilAClickClearsItAndOnlyIt) {
    saveProvider();
    makeController();
    controller->windowShown();
    ASSERT_TRUE(waitUntil([&] { return stores().channelStore->channels().size() >= 3; }));
    QSignalSpy noticesChanged(controller.get(), &MainWindowController::noticesChanged);
    // An invalid QVariant means no notice. That keeps it apart from a notice whose text is empty,
    // which the speaker error below relies on.
    EXPECT_FALSE(controller->playerNotice().isValid());
    EXPECT_FALSE(controller->speakerNotice().isValid());

    // The stream drops for good: the player's notice.
    controller->playChannelId(u"101"_s);
    // Counts the players made so far. Each reconnect is then recognised by one more player than
    // before.
    const size_t first = players.created.size();
    ASSERT_GE(first, 1u);
    // Round 0 drops the first stream and rounds 1 to 3 drop the three reconnects. The fourth drop
    // therefore leads to the text about 3 attempts.
    for (size_t attempt = 0; attempt < 4; ++attempt) {
        // Each reconnect opens the stream again with a new player.
        ASSERT_TRUE(waitUntil([&] { return players.created.size() == first + attempt; })) << attempt;
        players.last()->report(MediaPlayer::State::Playing);
        players.last()->report(MediaPlayer::State::Ended);
        if (attempt == 3) break; // the fourth drop gives up
        ASSERT_TRUE(waitUntil([&] { return stores().player->isReconnecting(); })) << attempt;
        // The reconnect waits on the test clock, so moving it starts the next attempt without real
        // waiting.
        clock.advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(waitUntil([&] { return controller->playerNotice().isValid(); }));
    EXPECT_EQ(controller->playerNotice().toString(), u"Stream unavailable after 3 attempts"_s);
    // An empty speaker error is still a notice.
    speakers->setError(QString());
    EXPECT_TRUE(controller->speakerNotice().isValid());
    EXPECT_EQ(controller->speakerNotice().toString(), QString());
    controller->tuneToFriend(u"Deep Cuts"_s);
    EXPECT_GE(noticesChanged.size(), 2);

    // Three notices show at this point. They are dismissed one by one, and after each step the
    // remaining ones are checked to be still there.
    controller->dismissNotice(u"speaker"_s);
    EXPECT_FALSE(controller->speakerNotice().isValid());
    EXPECT_TRUE(controller->playerNotice().isValid());
    EXPECT_FALSE(controller->state()->friendToast().isEmpty());
    controller->dismissNotice(u"player"_s);
    EXPECT_FALSE(controller->playerNotice().isValid());
    EXPECT_FALSE(controller->state()->friendToast().isEmpty());
    controller->dismissNotice(u"friend"_s);
    EXPECT_TRUE(controller->state()->friendToast().isEmpty());
}

TEST_F(ControllerTest, AFirstRunShowsTheSetupWizardWhoseFinishFillsTheChannelList) {
    // The lineup is served, but no provider is saved, which makes this a first run.
    useLineup();
    makeController();
    controller->windowShown();
    EXPECT_TRUE(controller->state()->showOnboarding()) << "no provider: the wizard shows";

    marlune::settings::SettingsSheets &sheets = *controller->sheets();
    sheets.presentOnboarding();
    marlune::settings::OnboardingModel *wizard = sheets.onboarding();
    ASSERT_TRUE(wizard);
    // Without a provider the window would have nothing to show, so the wizard cannot be closed and
    // close() below has no effect.
    EXPECT_FALSE(wizard->closable());
    wizard->close();
    EXPECT_TRUE(controller->state()->showOnboarding()) << "without a provider only finishing leaves";

    wizard->advance();
    wizard->advance();
    ASSERT_EQ(wizard->step(), marlune::settings::OnboardingModel::Primary);
    const AppSettings login = providerSettings();
    wizard->setPrimaryUrl(login.serverUrl);
    wizard->setPrimaryUser(login.username);
    wizard->setPrimaryPass(login.password);
    wizard->runPrimaryTest();
    // The test contacts the provider and runs in the background. Only the end of "testing" is
    // waited for, so a failed test is reported with its text by the next check.
    ASSERT_TRUE(
        waitUntil([&] { return wizard->primaryTestState() != u"testing"_s; }, std::chrono::seconds(60)));
    EXPECT_EQ(wizard->primaryTestState(), u"ok"_s) << wizard->primaryTestText().toStdString();
    // Goes on until the wizard reports itself finished. The step count limits the loop, so a
    // wizard that stays open fails the check below instead of looping forever.
    for (int i = 0;
         i < marlune::settings::OnboardingModel::kStepCount && controller->state()->showOnboarding(); ++i)
        wizard->advance();
    EXPECT_FALSE(controller->state()->showOnboarding());
    EXPECT_TRUE(stores().settingsStore->hasPrimarySource());
    ASSERT_TRUE(waitUntil([&] { return stores().channelStore->channels().size() >= 3; }));
    EXPECT_EQ(channel(u"103"_s).name, u"Octane"_s);

    sheets.releaseOnboarding();
    EXPECT_EQ(sheets.onboarding(), nullptr);
}

TEST_F(ControllerTest, TheSettingsWindowSavesReloadsClosesAndHandsOverToTheWelcomeTour) {
    saveProvider();
    makeController();
    runTask(controller->startupTask());
    WindowState &state = *controller->state();
    EXPECT_FALSE(state.showOnboarding()) << "a provider is configured";
    // Counts the category requests the provider received, which shows from outside whether the
    // channel lists were loaded again.
    const auto providerLoads = [&] { return sourcesTargets().filter(u"get_live_categories"_s).size(); };
    const qsizetype loadsBefore = providerLoads();

    marlune::settings::SettingsSheets &sheets = *controller->sheets();
    state.setShowSettings(true);
    state.setSettingsAtMarlune(true);
    sheets.presentSettings();
    marlune::settings::SettingsViewModel *settings = sheets.settings();
    ASSERT_TRUE(settings && sheets.layout() && sheets.iconPicker() && sheets.errorLog() &&
                sheets.disconnectLog());
    // Presenting again while the sheets exist must keep the same model, since a new one would
    // start from the stored settings.
    sheets.presentSettings();
    EXPECT_EQ(sheets.settings(), settings) << "a second call keeps the typed edits";
    EXPECT_EQ(settings->serverUrl(), providerSettings().serverUrl);

    // Save: stored, the window's lists reload, the sheet closes and forgets its section.
    settings->setPassword(u"pass"_s);
    settings->saveAndClose();
    EXPECT_FALSE(state.showSettings());
    EXPECT_FALSE(state.settingsAtMarlune());
    EXPECT_EQ(stores().settingsStore->settings().password, u"pass"_s);
    // Waits for the reload to start and also to end. Otherwise late requests could raise the count
    // that the cancel check below compares.
    ASSERT_TRUE(
        waitUntil([&] { return providerLoads() > loadsBefore && !stores().channelStore->isLoading(); }));
    sheets.releaseSettings();
    EXPECT_EQ(sheets.settings(), nullptr);

    // Cancel closes without a reload.
    state.setShowSettings(true);
    sheets.presentSettings();
    ASSERT_NE(sheets.settings(), settings);
    const qsizetype loadsAfterSave = providerLoads();
    sheets.settings()->cancel();
    EXPECT_FALSE(state.showSettings());
    sheets.releaseSettings();
    EXPECT_EQ(providerLoads(), loadsAfterSave);

    // The welcome tour: the settings close at once, the wizard opens 0.35 s later and may be closed.
    state.setShowSettings(true);
    sheets.presentSettings();
    sheets.welcomeTour();
    EXPECT_FALSE(state.showSettings());
    // One millisecond before the 0.35 s are over the wizard must still be hidden. The next single
    // millisecond opens it.
    clock.advance(std::chrono::milliseconds(349));
    EXPECT_FALSE(state.showOnboarding());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(state.showOnboarding());
    sheets.presentOnboarding();
    ASSERT_TRUE(sheets.onboarding());
    // Unlike on a first run, a provider is already configured here, so the wizard can be left
    // without finishing.
    EXPECT_TRUE(sheets.onboarding()->closable());
    sheets.onboarding()->close();
    EXPECT_FALSE(state.showOnboarding());
}

TEST_F(ControllerTest, TheStoredBufferProfileAndWindowIconTakeEffect) {
    saveProvider();
    // Both values are stored before the controller is made, so they have to be taken up from the
    // settings at start without any change signal.
    defaults->setValue(QLatin1String(PlayerManager::kBufferProfileKey), "high");
    defaults->setValue(QLatin1String(windowicon::kKey), "classic");
    makeController();
    controller->windowShown();
    ASSERT_TRUE(waitUntil([&] { return stores().channelStore->channels().size() >= 3; }));
    controller->playChannelId(u"101"_s);
    ASSERT_TRUE(players.last());
    // The high profile reaches the player as an option with 30000 for network caching, and the
    // player made for the first channel must already have it.
    EXPECT_TRUE(players.last()->options.contains(u"network-caching=30000"_s))
        << players.last()->options.join(u' ').toStdString();

    // QIcon has no comparison by content, so icons are rendered at one size and compared as
    // images.
    const auto iconImage = [](const QIcon &icon) { return icon.pixmap(64, 64).toImage(); };
    const QImage classic = iconImage(QIcon(windowicon::imagePath(u"classic"_s)));
    // Makes sure the classic icon looks different from the default one. Otherwise the last check
    // could pass although the stored choice was ignored.
    EXPECT_NE(classic, iconImage(QIcon(windowicon::imagePath({}))));
    EXPECT_EQ(iconImage(QGuiApplication::windowIcon()), classic);
}
