/*
 * Puts the main window's parts together and carries events between them. The constructor builds
 * the stores and helpers and connects their signals, windowShown() then starts the work once, and
 * user actions arrive through the public methods. Most change handlers read the current state
 * afresh through allChannels(), lastChannel() and activeChannel(), so several signals can share
 * one handler. The launch flags (shown_, didApplyDefaultTab_, defaultTabPending_,
 * hasScrolledOnLaunch_) keep one-time steps from running again.
 */
#include "Marlune/app/MainWindowController.h"

#include "Marlune/app/ChannelSkipping.h"
#include "Marlune/app/FavoritesOrdering.h"
#include "Marlune/app/InstallId.h"
#include "Marlune/app/LibraryActionsLink.h"
#include "Marlune/app/ListTint.h"
#include "Marlune/app/PlaybackTracking.h"
#include "Marlune/app/PlayerCrowdLink.h"
#include "Marlune/app/SelfClearing.h"
#include "Marlune/app/SettingsReactions.h"
#include "Marlune/app/SpeakerOutput.h"
#include "Marlune/app/SystemAppearance.h"
#include "Marlune/app/TabListModels.h"
#include "Marlune/app/TabModel.h"
#include "Marlune/app/WindowControls.h"
#include "Marlune/app/WindowPreferences.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/friends/FriendsRules.h"
#include "Marlune/friends/FriendsStore.h"
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/metadata/LyricsStore.h"
#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/metadata/TrackDurationLookup.h"
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/model/RemoteImage.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/model/TabRules.h"
#include "Marlune/model/Theme.h"
#include "Marlune/nowplaying/NowPlayingColumn.h"
#include "Marlune/nowplaying/NowPlayingRules.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/SettingsFileProblems.h"
#include "Marlune/playback/ErrorLogUpload.h"
#include "Marlune/plex/PlexStore.h"
#include "Marlune/settings/SettingsSheets.h"
#include "Marlune/sources/AllChannels.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/CustomStore.h"
#include "Marlune/sources/FavoritesStore.h"
#include "Marlune/sources/MusicChoiceStore.h"
#include "Marlune/sources/RadioBrowserStore.h"
#include "Marlune/streamserver/CastManager.h"
#include "Marlune/system/MacUpdateCheck.h"
#include "Marlune/system/PlayChannelPickup.h"
#include "Marlune/system/WidgetBridge.h"
#include "Marlune/system/WindowIconChoices.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace marlune::app {

namespace {

constexpr std::chrono::milliseconds kErrorShown{5000};
constexpr std::chrono::milliseconds kFriendNoticeShown{4000};
constexpr std::chrono::milliseconds kScrollTargetKept{500};

// Library songs stand outside the channel lists that allChannels() joins, so callers use this test
// to keep them out of the last channel, the satellite metadata and skipping along the lists.
bool isLibrarySong(const Channel &channel) {
    return channel.id.startsWith(u"mrl-");
}

QVariantMap channelItem(const std::optional<Channel> &channel) {
    return channel ? channelToVariant(*channel) : QVariantMap{};
}

// A notice's text for the banners: undefined for none, an empty text still a notice.
QVariant noticeValue(const std::optional<QString> &text) {
    return text ? QVariant(*text) : QVariant();
}

} // namespace

MainWindowController::MainWindowController(const AppEnvironment &environment, WidgetBridge &widgets,
                                           Options options, QObject *parent)
    : QObject(parent), options_(std::move(options)), widgets_(widgets), clock_(environment.clock),
      http_(environment.http), defaults_(environment.defaults), disconnectLog_(environment.disconnectLog),
      config_(environment.config), stores_(std::make_unique<AppStores>(environment)),
      state_(std::make_unique<WindowState>()),
      preferences_(std::make_unique<WindowPreferences>(environment.defaults)),
      tabs_(std::make_unique<TabModel>(*preferences_)),
      pickup_(std::make_unique<PlayChannelPickup>(widgets)) {
    AppStores &s = *stores_;
    // The router and the publisher need each other. Each lambda captures the controller and looks
    // the other member up when it is called, so the router can be built while publisher_ is still
    // empty. No track may be resolved and no active channel asked for until both exist.
    router_ = std::make_unique<PlaybackRouter>(PlaybackRouter::Targets{
        *s.player, *s.castManager, *s.speakers, *s.marluneStore, *state_,
        [this](const Channel &channel) { return publisher_->resolveTrack(channel); }, options_.castHandOff});
    publisher_ = std::make_unique<NowPlayingPublisher>(NowPlayingPublisher::Sources{
        *s.player, *s.mcStore, *s.sxmLookaroundStore, *s.xmStore, *s.friendsStore, widgets_,
        environment.clock, [this] { return router_->activeChannel(); }});
    // Takes references to the router and the pickup, so both must be made before it. The channel
    // list is passed as a function, because the stores are still to be loaded and each look-up
    // needs the lists of that moment.
    autoPlay_ = std::make_unique<AutoPlay>(
        AutoPlay::Sources{*s.settingsStore, *s.player, *s.castManager, *s.speakers, environment.clock,
                          *state_, *router_, *pickup_, [this] { return allChannels(); },
                          [this](const Channel &channel) { return requestedChannelTab(channel); }});
    settingsReactions_ = std::make_unique<SettingsReactions>(SettingsReactions::Stores{
        *s.settingsStore, *s.channelStore, *s.customStore, *s.marluneStore, *state_, environment.clock});
    lists_ = std::make_unique<TabListModels>(
        TabListModels::Sources{*s.channelStore, *s.mcStore, *s.customStore, *s.radioStore, *s.favoritesStore,
                               *s.xmStore, *s.sxmLookaroundStore, *preferences_, *state_,
                               [this] { return allChannels(); }, &isDaylightLook, options_.tabLayout});
    controls_ = std::make_unique<WindowControls>(WindowControls::Sources{
        *s.settingsStore, *settingsReactions_, *s.channelStore, *preferences_, *state_, &isDaylightLook});
    appearance_ = std::make_unique<SystemAppearance>();
    // The callbacks reach into publisher_, router_ and preferences_, so those are made first.
    tracking_ = std::make_unique<PlaybackTracking>(
        PlaybackTracking::Sources{*s.castManager, *s.mcStore, *s.xmStore, *s.sxmLookaroundStore, *s.player,
                                  [this] { return lastChannel(); }},
        PlaybackTracking::Callbacks{
            [this](bool connected) { castConnectionChanged(connected); },
            [this] { publisher_->refreshNowPlaying(); },
            [this](const std::optional<Channel> &channel) { currentChannelChanged(channel); },
            [this](const std::optional<Channel> &channel) { lastChannelChanged(channel); }});

    // The crowd logic reads the player through this link (the window's player is the one player).
    auto crowdPlayer = std::make_unique<PlayerCrowdLink>(*s.player);
    // The provider holds a guarded pointer, taken before ownership moves to crowdPlayer_. Moving
    // the unique_ptr leaves the object where it is, so the pointer stays valid, and it turns null
    // once the link is destroyed.
    s.mcStore->setPlayerProvider(
        [link = QPointer<CrowdPlayer>(crowdPlayer.get())]() -> CrowdPlayer * { return link.data(); });
    crowdPlayer_ = std::move(crowdPlayer);

    lyrics_ = std::make_unique<LyricsStore>(environment.http, environment.config);
    durations_ = std::make_unique<TrackDurationLookup>(environment.http, environment.config);
    // No song recogniser backend runs on this platform: the column shows no recognition match.
    nowPlaying_ = std::make_unique<nowplaying::NowPlayingColumn>(
        nowplaying::NowPlayingColumn::Sources{s.player.get(), s.channelStore.get(), s.xmStore.get(),
                                              s.mcStore.get(), s.sxmLookaroundStore.get(), nullptr,
                                              s.favoritesStore.get()},
        nowplaying::NowPlayingSheetPresenter::Dependencies{
            lyrics_.get(), durations_.get(), &environment.clock,
            nowplaying::SearchHosts::fromConfig(environment.config)});

    // The lists and controls were given isDaylightLook as a function to ask; this tells them when
    // its answer may be different.
    connect(&ThemeNotifier::shared(), &ThemeNotifier::changed, this, [this] {
        lists_->lookChanged();
        controls_->lookChanged();
    });
    // A settings file that could not be read or saved, found before the window or while it shows.
    const auto showSettingsFileNotice = [this] {
        state_->setSettingsNotice(SettingsFileProblems::shared().notice());
    };
    connect(&SettingsFileProblems::shared(), &SettingsFileProblems::noticeChanged, this,
            showSettingsFileNotice);
    showSettingsFileNotice();
    // Loading or loaded both count as started, so the flag does not drop in the moment a
    // successful load ends. Both signals are followed because either value can change the result.
    const auto musicChoiceStarted = [this] {
        tabs_->setMusicChoiceStarted(stores_->mcStore->isLoading() || stores_->mcStore->hasLoaded());
    };
    connect(s.mcStore.get(), &MusicChoiceStore::isLoadingChanged, this, musicChoiceStarted);
    connect(s.mcStore.get(), &MusicChoiceStore::hasLoadedChanged, this, musicChoiceStarted);
    // Set by hand once, since enabledChanged reports only later changes.
    tabs_->setPlexEnabled(s.plexStore->enabled());
    connectChangeHandlers();
    connectSelfClearing();
    connectNowPlaying();

    const MacUpdateCheck::AppVersion version = MacUpdateCheck::AppVersion::current();
    // The channel list and the upload are handed in as functions, so the sheets ask the controller
    // when they need them and hold no list of their own.
    settings::SettingsSheets::Dependencies sheets{*s.settingsStore,
                                                  http_,
                                                  defaults_,
                                                  disconnectLog_,
                                                  ErrorLog::shared(),
                                                  [this] { return uploadErrorLog(); },
                                                  [this] { return allChannels(); }};
    sheets.fallbackLogin = environment.personalServerFallback;
    sheets.appVersion = version.shortVersion;
    sheets.buildVersion = version.buildText;
    sheets_ = std::make_unique<settings::SettingsSheets>(std::move(sheets));
    connectSheets();

    libraryActions_ = std::make_unique<MrlActions>();
    libraryLink_ = std::make_unique<LibraryActionsLink>(
        *libraryActions_, LibraryActionsLink::Targets{*s.player, *s.favoritesStore, *router_, *s.castManager,
                                                      *s.speakers, *state_});
    // Gives the link its starting state; the connection below covers each change after it.
    libraryLink_->activeChannelChanged(activeChannel());
    connect(this, &MainWindowController::activeChannelChanged, this,
            [this] { libraryLink_->activeChannelChanged(activeChannel()); });
}

MainWindowController::~MainWindowController() {
    // The app quits: its widgets must not go on showing a channel as playing.
    widgets_.clearWidgetNowPlaying();
}

// The uploader is created on first use and then kept, so later uploads share the same id and
// version text. It belongs to the controller because the returned task works on it after this
// method has returned.
QCoro::Task<ErrorLogUploadResult> MainWindowController::uploadErrorLog() {
    // The install id is made at the first upload, not at every start.
    if (!uploader_) {
        const MacUpdateCheck::AppVersion version = MacUpdateCheck::AppVersion::current();
        uploader_ = std::make_unique<ErrorLogUploader>(
            ErrorLog::shared(), http_, config_, anonymousInstallId(defaults_),
            appVersionString(version.shortVersion, version.buildText));
    }
    return uploader_->upload();
}

void MainWindowController::connectSheets() {
    settings::SettingsSheets *sheets = sheets_.get();
    SettingsReactions *reactions = settingsReactions_.get();
    using settings::SettingsSheets;
    connect(sheets, &SettingsSheets::saved, reactions, &SettingsReactions::settingsSaved);
    connect(sheets, &SettingsSheets::settingsDismissRequested, state_.get(),
            [state = state_.get()] { state->setShowSettings(false); });
    connect(sheets, &SettingsSheets::welcomeTourRequested, reactions, &SettingsReactions::replayOnboarding);
    connect(sheets, &SettingsSheets::onboardingDone, reactions, &SettingsReactions::onboardingDone);
    connect(sheets, &SettingsSheets::onboardingCloseRequested, reactions,
            &SettingsReactions::closeOnboarding);
    // Leaving the settings forgets which section they were opened at.
    connect(state_.get(), &WindowState::showSettingsChanged, reactions, [this] {
        if (!state_->showSettings()) settingsReactions_->settingsSheetClosed();
    });
}

// Joins the five sources into a new list. The order is a rule: look-ups by id take the first
// match, so a radio station that is both listed and saved as a favourite is found as the listed
// one. Callers may keep or walk the result while the stores change, because it is a separate list.
QList<Channel> MainWindowController::allChannels() const {
    const AppStores &s = *stores_;
    QList<Channel> all;
    all.reserve(s.channelStore->channels().size() + s.mcStore->channels().size() +
                s.radioStore->stations().size() + s.favoritesStore->radioSnapshots().size() +
                s.customStore->channels().size());
    all << s.channelStore->channels() << s.mcStore->channels() << s.radioStore->stations()
        << s.favoritesStore->radioSnapshots() << s.customStore->channels();
    return all;
}

// Finds the tab of the channel's source, then lets the tab rules weigh that against the
// favourites, the visible tabs and the active tab. Custom channels are matched by id before the
// name is looked at, so a custom channel whose name passes for Music Choice still belongs to the
// custom tab. Whatever matches no case counts as satellite.
int MainWindowController::requestedChannelTab(const Channel &channel) const {
    const AppStores &s = *stores_;
    int source = tabs::kSatellite;
    if (channel.id.startsWith(u"rb-")) {
        source = tabs::kRadio;
    } else if (std::any_of(s.customStore->channels().cbegin(), s.customStore->channels().cend(),
                           [&](const Channel &custom) { return custom.id == channel.id; })) {
        source = tabs::kCustom;
    } else if (LogoCache::isMusicChoice(channel.name)) {
        source = tabs::kMusic;
    }
    return tabs::requestedChannelTab(s.favoritesStore->isFavorite(channelFavoriteKey(channel)), source,
                                     tabs_->visibleTabs(), state_->activeTab());
}

// Looks the stored id up in the same source order as allChannels(), but through pointers to the
// stores' lists, so nothing is joined or copied for a call that many signals trigger. Nothing is
// returned until some source lists the id, which is normal early in a launch.
std::optional<Channel> MainWindowController::lastChannel() const {
    const QString id = preferences_->lastChannelId();
    if (id.isEmpty()) return std::nullopt;
    for (const QList<Channel> *source :
         {&stores_->channelStore->channels(), &stores_->mcStore->channels(), &stores_->radioStore->stations(),
          &stores_->favoritesStore->radioSnapshots(), &stores_->customStore->channels()})
        for (const Channel &channel : *source)
            if (channel.id == id) return channel;
    return std::nullopt;
}

void MainWindowController::connectChangeHandlers() {
    AppStores &s = *stores_;
    connect(s.plexStore.get(), &PlexStore::enabledChanged, this, [this] {
        const bool enabled = stores_->plexStore->enabled();
        // Leaves the Plex tab before that tab is taken away, so a following visibleTabsChanged()
        // already finds another active tab.
        if (!enabled && state_->activeTab() == tabs::kPlex) state_->setActiveTab(tabs::kSatellite);
        tabs_->setPlexEnabled(enabled);
    });
    connect(tabs_.get(), &TabModel::visibleTabsChanged, this, &MainWindowController::visibleTabsChanged);
    connect(state_.get(), &WindowState::searchTextChanged, this, [this] {
        // Only the radio tab sends the typed text to its store; on other tabs this handler does
        // nothing with it.
        if (state_->activeTab() == tabs::kRadio) stores_->radioStore->search(state_->searchText());
    });
    connect(state_.get(), &WindowState::activeTabChanged, this, [this] {
        // Another tab was picked since the launch: the default tab no longer takes over.
        if (state_->activeTab() != launchTab_) defaultTabPending_ = false;
        if (state_->activeTab() == tabs::kRadio) {
            stores_->radioStore->loadStats();
            return;
        }
        // Changing tabs drops the search text, except on arrival at the radio tab, which returned
        // above. The active tab has already changed here, so when the radio tab is left the search
        // handler sees another tab and sends no empty search.
        state_->setSearchText({});
    });

    // The favourites change key: favourite keys and the channel counts of four sources.
    const auto keyMayChange = [this] { favoritesKeyMayHaveChanged(); };
    connect(s.favoritesStore.get(), &FavoritesStore::favoritesChanged, this, keyMayChange);
    connect(s.channelStore.get(), &ChannelStore::channelsChanged, this, keyMayChange);
    connect(s.mcStore.get(), &MusicChoiceStore::channelsChanged, this, keyMayChange);
    connect(s.customStore.get(), &CustomStore::channelsChanged, this, keyMayChange);
    connect(s.radioStore.get(), &RadioBrowserStore::stationsChanged, this, keyMayChange);
    // The starting value, so the first signal is compared with the state at construction.
    favoritesKey_ = favoritesWidgetKey();
    // A published favourites list that changed order (the sort order) is republished too.
    connect(lists_.get(), &TabListModels::listChanged, this, [this](TabListModels::List list) {
        // Before the window shows, nothing is published; handleLayoutAppear() sends the first
        // list.
        if (list == TabListModels::List::favorites && shown_) publishWidgetFavorites();
    });

    // The last channel turns known when its id is stored or a source first lists it.
    const auto lastMayChange = [this] {
        // The tracking is told first, as it holds the callback that may choose the launch tab; the
        // signal then refreshes the now-playing column.
        tracking_->lastChannelMayHaveChanged();
        Q_EMIT lastChannelChanged();
    };
    connect(preferences_.get(), &WindowPreferences::lastChannelIdChanged, this, lastMayChange);
    connect(s.channelStore.get(), &ChannelStore::channelsChanged, this, lastMayChange);
    connect(s.mcStore.get(), &MusicChoiceStore::channelsChanged, this, lastMayChange);
    connect(s.radioStore.get(), &RadioBrowserStore::stationsChanged, this, lastMayChange);
    connect(s.favoritesStore.get(), &FavoritesStore::radioSnapshotsChanged, this, lastMayChange);
    connect(s.customStore.get(), &CustomStore::channelsChanged, this, lastMayChange);

    // The playing row is highlighted wherever the channel plays.
    const auto activeMayChange = [this] {
        const std::optional<Channel> active = activeChannel();
        // The rows are marked before the signal goes out, so its receivers find the lists already
        // up to date.
        lists_->setCurrentChannelId(active ? std::optional(active->id) : std::nullopt);
        Q_EMIT activeChannelChanged();
    };
    connect(s.player.get(), &PlayerManager::currentChannelChanged, this, activeMayChange);
    connect(s.speakers.get(), &SpeakerOutput::playingChannelChanged, this, activeMayChange);
    connect(s.speakers.get(), &SpeakerOutput::enabledChanged, this, activeMayChange);
    connect(s.speakers.get(), &SpeakerOutput::enabledChanged, this,
            &MainWindowController::offeredSpeakersChanged);
    connect(s.castManager.get(), &streamserver::CastManager::activeChannelChanged, this, activeMayChange);
}

void MainWindowController::connectNowPlaying() {
    nowplaying::NowPlayingColumn &column = *nowPlaying_;
    AppStores &s = *stores_;
    column.setCastManager(s.castManager.get());
    const auto feedActive = [this] {
        const std::optional<Channel> active = activeChannel();
        SpeakerOutput &speakers = *stores_->speakers;
        // The column gets a speaker manager only while speaker output is enabled, and null
        // otherwise.
        nowPlaying_->setSonosManager(speakers.enabled() ? speakers.manager() : nullptr);
        // A queue skips within itself; a channel skips along the lists, a library song not at all.
        const bool canSkip = stores_->player->queuePlayer() || (active && !isLibrarySong(*active));
        nowPlaying_->setSkipActions(canSkip, canSkip);
        nowPlaying_->setActiveChannel(active);
    };
    const auto feedLast = [this] { nowPlaying_->setLastChannel(lastChannel()); };
    connect(this, &MainWindowController::activeChannelChanged, &column, feedActive);
    // The signal without arguments is picked by qOverload<>, because the handler that takes a
    // channel has the same name.
    connect(this, qOverload<>(&MainWindowController::lastChannelChanged), &column, feedLast);
    // Both are fed once now, since the signals above report only what changes from here on.
    feedActive();
    feedLast();
    connect(&column, &nowplaying::NowPlayingColumn::stopRequested, this,
            &MainWindowController::stopAllOutputs);
    connect(&column, &nowplaying::NowPlayingColumn::resumeRequested, this,
            &MainWindowController::resumeLastChannel);
    connect(&column, &nowplaying::NowPlayingColumn::previousRequested, this, [this] { skipChannel(-1); });
    connect(&column, &nowplaying::NowPlayingColumn::nextRequested, this, [this] { skipChannel(+1); });

    // The tab layout's pages are tinted with the colour of what plays.
    if (options_.tabLayout) {
        listTint_ = std::make_unique<ListTint>(*state_, [](QUrl url) { return artworkTint(std::move(url)); });
        // Two events can change the tint: another channel, or new artwork for the same one.
        // ListTint ignores an unchanged key, so this may run on each change of the sheet without
        // starting a new look-up.
        const auto tint = [this] { listTint_->update(activeChannel(), nowPlaying_->sheet()->artworkURL()); };
        connect(this, &MainWindowController::activeChannelChanged, listTint_.get(), tint);
        connect(nowPlaying_->sheet(), &nowplaying::NowPlayingSheetPresenter::changed, listTint_.get(), tint);
        tint();
    }
}

void MainWindowController::connectSelfClearing() {
    AppStores &s = *stores_;
    connect(s.player.get(), &PlayerManager::errorChanged, this, &MainWindowController::noticesChanged);
    connect(s.speakers.get(), &SpeakerOutput::errorChanged, this, &MainWindowController::noticesChanged);
    // Each new notice starts its own timer; the first to run out clears whatever shows then. (The
    // player clears its own error.)
    connect(s.speakers.get(), &SpeakerOutput::errorChanged, this, [this] {
        // An empty error starts no timer, so a change caused by the clearing itself ends here. The
        // other two handlers below have the same guard.
        if (!stores_->speakers->error()) return;
        clearAfterDelay(stores_->speakers.get(), clock_, kErrorShown,
                        [speakers = stores_->speakers.get()] { speakers->clearError(); });
    });
    connect(state_.get(), &WindowState::friendToastChanged, this, [this] {
        if (state_->friendToast().isEmpty()) return;
        // Example: a toast at 0 s and another at 3 s. The first timer runs out at 4 s and clears
        // the second toast after 1 s on screen.
        clearAfterDelay(state_.get(), clock_, kFriendNoticeShown,
                        [state = state_.get()] { state->setFriendToast({}); });
    });
    connect(state_.get(), &WindowState::resumeScrollIdChanged, this, [this] {
        if (state_->resumeScrollId().isEmpty()) return;
        // The id is a one-off scroll target, not a lasting selection: it stays for 500 ms and is
        // then emptied.
        clearAfterDelay(state_.get(), clock_, kScrollTargetKept,
                        [state = state_.get()] { state->setResumeScrollId({}); });
    });
}

// May be called each time the window shows; what follows the shown_ check runs once per
// controller. The flag is set before the work starts, so favourites changes caused by that work
// are already published.
void MainWindowController::windowShown() {
    // The root view's appearance work, every time it shows.
    appearance_->observe();
    windowicon::applySavedDockIcon(defaults_);
    if (shown_) return;
    shown_ = true;
    widgets_.clearStaleNowPlaying();
    settingsReactions_->start();
    // The player hooks, the launch tab and a waiting play request come before the loading starts,
    // so the loads find the window ready for their signals.
    handleLayoutAppear();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // Task object.
    startupTask();
}

QCoro::Task<> MainWindowController::startupTask() {
    // The window can close while the loads run. Between the two waits only local tasks are
    // touched; the members and the stores are used again only after the check of this pointer.
    const QPointer<MainWindowController> self(this);
    AppStores &s = *stores_;
    s.xmStore->startBrowsePolling();
    s.sxmLookaroundStore->startRefreshing();
    s.plexStore->loadIfNeeded();
    // Both loads start now and run side by side; the rest waits for both.
    QCoro::Task<> channels = s.channelStore->load();
    QCoro::Task<> musicChoice = s.mcStore->load();
    co_await std::move(channels);
    co_await std::move(musicChoice);
    if (!self) co_return;
    s.mcStore->startMonitoring();
    // Comes after both loads because auto-play looks its channel up in the loaded lists; earlier
    // it would find none and give up.
    autoPlay_->autoPlay(QStringLiteral("cold-launch"));
}

void MainWindowController::visibleTabsChanged() {
    if (!didApplyDefaultTab_) return; // the launch tab is chosen when the layout appears
    const QList<int> &visible = tabs_->visibleTabs();
    const qint64 stored = preferences_->defaultTab();
    // The stored number is checked against 0 to 7 before it is narrowed to int, and the tab must
    // also be visible. Example: the default is a tab hidden at launch. The window opens on another
    // one, and when the default appears and no other tab has been picked since, it takes over,
    // once.
    if (defaultTabPending_ && stored >= 0 && stored <= 7 && visible.contains(int(stored))) {
        defaultTabPending_ = false;
        state_->setActiveTab(int(stored));
    }
    // Runs for each change of the tabs, so that the active tab is not left on one that has just
    // gone.
    state_->setActiveTab(tabs::keepActiveTabVisible(state_->activeTab(), visible));
}

void MainWindowController::handleLayoutAppear() {
    AppStores &s = *stores_;
    if (!didApplyDefaultTab_) {
        didApplyDefaultTab_ = true;
        // launchTab_ is stored before it is made active, because the activeTabChanged handler
        // compares the two to tell the launch from a later choice. For the same reason
        // defaultTabPending_ is set only after the switch.
        launchTab_ = tabs_->initialTab();
        state_->setActiveTab(launchTab_);
        // The music tab, for one, shows only once Music Choice starts loading.
        const qint64 stored = preferences_->defaultTab();
        defaultTabPending_ = stored >= 0 && stored <= 7 && stored != launchTab_;
    }
    if (!s.settingsStore->hasPrimarySource()) state_->setShowOnboarding(true);
    installPlayerHooks();
    s.friendsStore->start();
    // A request may have arrived before the window was there. If its channel is not listed yet,
    // favoritesKeyMayHaveChanged() tries again as the lists fill.
    autoPlay_->handlePendingWidgetPlay();
    // Sent without a comparison, since key changes before the window showed were stored but not
    // published.
    publishWidgetFavorites();
    s.speakers->setPlayer(s.player.get());
}

// Gives the player and the Music Choice store functions that they keep and call later. They hold
// guarded pointers to the stores, not the controller, so a call that comes while the window is
// being taken down finds null and gets an empty list or no channel.
void MainWindowController::installPlayerHooks() {
    AppStores &s = *stores_;
    const QPointer<PlayerManager> player(s.player.get());
    const QPointer<ChannelStore> channels(s.channelStore.get());
    const QPointer<FavoritesStore> favorites(s.favoritesStore.get());
    // The media keys step through the provider channels only.
    const auto resolver = [player, channels, favorites](int direction) {
        return [player, channels, favorites, direction]() -> std::optional<Channel> {
            return channelToSkip(direction, player ? player->currentChannel() : std::nullopt,
                                 channels ? channels->channels() : QList<Channel>(),
                                 favorites ? favorites->favorites() : QStringList());
        };
    };
    s.player->setNextChannelResolver(resolver(+1));
    s.player->setPreviousChannelResolver(resolver(-1));
    s.player->setOnRemoteStop([player, speakers = QPointer<SpeakerOutput>(s.speakers.get())] {
        if (player) player->stop();
        if (speakers) speakers->stop();
    });
    s.mcStore->setAllChannelsProvider(allChannelsProvider(s.channelStore.get(), s.mcStore.get(),
                                                          s.radioStore.get(), s.favoritesStore.get(),
                                                          s.customStore.get()));
}

// Plays the first channel with this id and answers false when no source lists it. The loop walks
// the joined copy, so the channel stays valid even if playing it changes a store.
bool MainWindowController::playChannelId(const QString &channelId) {
    for (const Channel &channel : allChannels()) {
        if (channel.id == channelId) {
            playChannel(channel);
            return true;
        }
    }
    return false;
}

namespace {

// Work started from a click: nobody waits for it, and a failure ends quietly (the store publishes it).
void startDetached(QCoro::Task<> task) {
    task.then([] {}, [](const std::exception &) {});
}

} // namespace

void MainWindowController::reloadChannels() {
    startDetached(stores_->channelStore->load());
}

void MainWindowController::reloadMusicChoice() {
    startDetached(stores_->mcStore->load());
}

void MainWindowController::loadCustomIfNeeded() {
    // Loads only when there are no channels and no load is running, so repeated calls do not start
    // a second one. After a load that found nothing, the next call tries again.
    if (!stores_->customStore->channels().isEmpty() || stores_->customStore->isLoading()) return;
    startDetached(stores_->customStore->load());
}

// The player stops at once, the speakers in the next turn of the event loop. Since the speaker
// output could be gone by then, the lambda holds a guarded pointer, and having the controller as
// context cancels the call if the window goes first.
void MainWindowController::stopAllOutputs() {
    stores_->player->stop();
    QPointer<SpeakerOutput> speakers(stores_->speakers.get());
    QTimer::singleShot(0, this, [speakers] {
        if (speakers) speakers->stop();
    });
}

// Does nothing until the stored id is found in a list. The tab is chosen by name only, Music
// Choice or satellite, as in AutoPlay::autoPlay(); the tab is set before the scroll target so that
// the target is meant for the tab now showing.
void MainWindowController::resumeLastChannel() {
    const std::optional<Channel> last = lastChannel();
    if (!last) return;
    playChannel(*last);
    state_->setActiveTab(LogoCache::isMusicChoice(last->name) ? tabs::kMusic : tabs::kSatellite);
    state_->setResumeScrollId(last->id);
}

void MainWindowController::tuneToFriend(const QString &channel) {
    const AppStores &s = *stores_;
    // The sources are passed separately but in the order of allChannels(). Without a match the
    // notice goes to the toast, which clears itself after 4 s.
    const std::optional<Channel> match = friends::channelForFriend(
        {s.channelStore->channels(), s.mcStore->channels(), s.radioStore->stations(),
         s.favoritesStore->radioSnapshots(), s.customStore->channels()},
        channel);
    if (match)
        playChannel(*match);
    else
        state_->setFriendToast(friends::missingChannelNotice(channel));
}

// The source text says which owner holds the notice; an unknown text does nothing. Each notice is
// cleared where it is kept, and the banner follows from that owner's change signal.
void MainWindowController::dismissNotice(const QString &source) {
    if (source == u"player")
        stores_->player->clearError();
    else if (source == u"speaker")
        stores_->speakers->clearError();
    else if (source == u"friend")
        state_->setFriendToast(QString());
    else if (source == u"settings")
        SettingsFileProblems::shared().dismissNotice();
}

void MainWindowController::playPlexRow(int row) {
    // A row without a play request is ignored. The track goes straight to the player on this
    // computer and does not pass through the router.
    if (const auto request = stores_->plexStore->playRequest(row))
        stores_->player->playPlexTrack(request->track, request->serverUri, request->token);
}

// A queue takes the step itself, so the channel lists matter only without one. The step then
// starts from activeChannel(), which also covers a cast or a speaker, and runs over all sources,
// whereas the resolvers from installPlayerHooks() use the player's own channel and the provider
// list.
void MainWindowController::skipChannel(int direction) {
    PlayerManager &player = *stores_->player;
    if (player.queuePlayer()) {
        player.skipQueue(direction);
        return;
    }
    const std::optional<Channel> active = activeChannel();
    if (!active || isLibrarySong(*active)) return;
    const std::optional<Channel> next =
        channelToSkip(direction, active, allChannels(), stores_->favoritesStore->favorites());
    // With a single channel the step can come back to the active one. Playing that again would act
    // like a second click on its row and stop it, so it is left alone.
    if (next && next->id != active->id) playChannel(*next);
}

void MainWindowController::toggleFavorite(const QString &channelId) {
    // Walks the joined copy: toggling can change the favourites store's own saved stations, which
    // are one of the sources, without disturbing the channel in hand. An id that is not listed
    // does nothing.
    for (const Channel &channel : allChannels()) {
        if (channel.id == channelId) {
            stores_->favoritesStore->toggle(channel);
            return;
        }
    }
}

void MainWindowController::moveFavorites(const QVariantList &sourceOffsets, int destinationOffset) {
    QList<int> offsets;
    for (const QVariant &offset : sourceOffsets)
        offsets.append(offset.toInt());
    moveFavorites(offsets, destinationOffset);
}

// The offsets are rows of the list as shown, so the keys are gathered in that same order before
// movedFavorites() maps them to stored positions. The list must be in a movable state, otherwise a
// row number would say nothing about the stored order.
void MainWindowController::moveFavorites(const QList<int> &sourceOffsets, int destinationOffset) {
    if (!lists_->favoritesMovable()) return;
    QStringList shownKeys;
    for (const Channel &channel : lists_->favoriteChannels())
        shownKeys.append(channelFavoriteKey(channel));
    FavoritesStore &favorites = *stores_->favoritesStore;
    const QStringList moved =
        movedFavorites(favorites.favorites(), shownKeys, sourceOffsets, destinationOffset);
    // Writing only a real change keeps a row dropped back in its place from setting off another
    // save and publication.
    if (moved != favorites.favorites()) favorites.setFavorites(moved);
}

void MainWindowController::playChannelRequested() {
    // The pickup must know of the request before the second call asks it for the channel. If the
    // channel is not listed yet, a later change of the favourites key asks again.
    pickup_->requestArrived();
    autoPlay_->handlePendingWidgetPlay();
}

QString MainWindowController::favoritesWidgetKey() const {
    const AppStores &s = *stores_;
    // The app:: prefix is needed: without it the name would find this member, which takes no
    // arguments, and not the free function.
    return app::favoritesWidgetKey(s.favoritesStore->favorites(), s.channelStore->channels().size(),
                                   s.mcStore->channels().size(), s.customStore->channels().size(),
                                   s.radioStore->stations().size());
}

void MainWindowController::favoritesKeyMayHaveChanged() {
    QString key = favoritesWidgetKey();
    if (key == favoritesKey_) return;
    // The new key is stored even before the window shows, so only later differences count once it
    // does. Publishing comes before the retry of a waiting request, which may start playback.
    favoritesKey_ = std::move(key);
    if (!shown_) return;
    publishWidgetFavorites();
    autoPlay_->handlePendingWidgetPlay();
}

void MainWindowController::publishWidgetFavorites() {
    const SXMLookaroundStore *lookaround = stores_->sxmLookaroundStore.get();
    // Publishes the favourites as the list shows them, each with what the look-around store knows
    // about it at this moment.
    widgets_.publishFavorites(
        makeWidgetFavorites(lists_->favoriteChannels(),
                            [lookaround](const Channel &channel) { return lookaround->entry(channel); }));
}

void MainWindowController::castConnectionChanged(bool connected) {
    if (!connected) return;
    // The channel is copied before stop(), because the player no longer has it afterwards.
    // Stopping before the hand-off keeps the same channel from sounding here and on the cast
    // device together. A lost connection changes nothing here.
    const std::optional<Channel> playing = stores_->player->currentChannel();
    stores_->player->stop();
    if (playing) router_->handOffToCast(*playing);
}

void MainWindowController::currentChannelChanged(const std::optional<Channel> &channel) {
    publisher_->refreshNowPlaying();
    // Stopping keeps the stored id, so the channel can be resumed later. A library song is not
    // stored, because lastChannel() would not find it in its five sources.
    if (channel && !isLibrarySong(*channel)) preferences_->setLastChannelId(channel->id);
    // The satellite metadata follows the player's channel by a slug made from its name; nothing
    // playing, or a library song, clears it.
    stores_->xmStore->setActiveChannel(
        channel && !isLibrarySong(*channel) ? std::optional(LogoCache::xmSlug(channel->name)) : std::nullopt);
}

void MainWindowController::lastChannelChanged(const std::optional<Channel> &channel) {
    // Scrolls to the last channel once per launch, and only while the player is idle. The flag is
    // set just when it really scrolls, so an early call without a channel leaves the chance open
    // for the moment a source lists it.
    if (hasScrolledOnLaunch_ || !channel || stores_->player->currentChannel()) return;
    hasScrolledOnLaunch_ = true;
    state_->setActiveTab(LogoCache::isMusicChoice(channel->name) ? tabs::kMusic : tabs::kSatellite);
    state_->setResumeScrollId(channel->id);
}

// With nothing active the map is empty, not null; the same holds for the last channel below.
QVariantMap MainWindowController::activeChannelItem() const {
    return channelItem(activeChannel());
}

QVariantMap MainWindowController::lastChannelItem() const {
    return channelItem(lastChannel());
}

QVariant MainWindowController::playerNotice() const {
    return noticeValue(stores_->player->error());
}

QVariant MainWindowController::speakerNotice() const {
    return noticeValue(stores_->speakers->error());
}

// This and the getters below lend out plain pointers. The stores keep ownership, so a receiver
// must not delete one or use it after the controller is gone.
QObject *MainWindowController::settingsStoreObject() const {
    return stores_->settingsStore.get();
}
QObject *MainWindowController::playerObject() const {
    return stores_->player.get();
}
QObject *MainWindowController::castObject() const {
    return stores_->castManager.get();
}
// Gives the manager whether or not speaker output is enabled; offeredSpeakersObject() gives it
// only while enabled, and its change signal follows enabledChanged.
QObject *MainWindowController::speakersObject() const {
    return stores_->speakers->manager();
}
QObject *MainWindowController::offeredSpeakersObject() const {
    return stores_->speakers->enabled() ? stores_->speakers->manager() : nullptr;
}
QObject *MainWindowController::channelStoreObject() const {
    return stores_->channelStore.get();
}
QObject *MainWindowController::musicChoiceObject() const {
    return stores_->mcStore.get();
}
QObject *MainWindowController::favoritesObject() const {
    return stores_->favoritesStore.get();
}
QObject *MainWindowController::customStoreObject() const {
    return stores_->customStore.get();
}
QObject *MainWindowController::radioObject() const {
    return stores_->radioStore.get();
}
QObject *MainWindowController::feedsObject() const {
    return stores_->xmStore.get();
}
QObject *MainWindowController::lookaroundObject() const {
    return stores_->sxmLookaroundStore.get();
}
QObject *MainWindowController::plexObject() const {
    return stores_->plexStore.get();
}
QObject *MainWindowController::friendsObject() const {
    return stores_->friendsStore.get();
}
QObject *MainWindowController::libraryObject() const {
    return stores_->marluneStore.get();
}

QObject *MainWindowController::libraryActionsObject() const {
    return libraryActions_.get();
}

} // namespace marlune::app

#include "moc_MainWindowController.cpp"
