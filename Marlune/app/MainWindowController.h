#pragma once
// The main window's logic: it owns the fourteen stores (AppStores) and the window's state, and wires
// the units that hold the rules: routing (PlaybackRouter), now-playing publication
// (NowPlayingPublisher), auto-play and "Play Channel" requests (AutoPlay), playback tracking
// (PlaybackTracking), the settings reactions, the tabs and per-tab lists, the toolbar controls and
// the desktop appearance. The window's views bind to its properties and call its invokables.
//
// Lifecycle: construct (creates the stores; starts nothing), then windowShown() when the window
// first comes on screen: the stores start their work in the start-up order (feed poll, look-around,
// Plex, then the provider and Music Choice channels side by side, Music Choice monitoring and
// auto-play), the hooks are installed and any pending "Play Channel" request is served. Main thread.

#include "Marlune/app/AppStores.h"
#include "Marlune/app/AutoPlay.h"
#include "Marlune/app/NowPlayingPublisher.h"
#include "Marlune/app/PlaybackRouter.h"
#include "Marlune/playback/ErrorLogUpload.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace marlune::nowplaying {
class NowPlayingColumn;
}
namespace marlune::settings {
class SettingsSheets;
}

namespace marlune::app {

class DisconnectLog;
class HttpClient;
class LibraryActionsLink;
class ListTint;
class LyricsStore;
class MrlActions;
class RuntimeConfig;
class UserDefaults;
class PlaybackTracking;
class TrackDurationLookup;
class SettingsReactions;
class SystemAppearance;
class TabListModels;
class TabModel;
class WidgetBridge;
class WindowControls;
class WindowPreferences;
class WindowState;

class MainWindowController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Marlune/app/WindowState.h")
    Q_MOC_INCLUDE("Marlune/app/WindowPreferences.h")
    Q_MOC_INCLUDE("Marlune/app/TabModel.h")
    Q_MOC_INCLUDE("Marlune/app/TabListModels.h")
    Q_MOC_INCLUDE("Marlune/app/WindowControls.h")
    Q_MOC_INCLUDE("Marlune/app/SettingsReactions.h")
    Q_MOC_INCLUDE("Marlune/app/SystemAppearance.h")
    Q_MOC_INCLUDE("Marlune/nowplaying/NowPlayingColumn.h")
    Q_MOC_INCLUDE("Marlune/settings/SettingsSheets.h")
    QML_ELEMENT
    QML_UNCREATABLE("made by main() with the stores")
    Q_PROPERTY(marlune::app::WindowState *state READ state CONSTANT FINAL)
    Q_PROPERTY(marlune::app::WindowPreferences *preferences READ preferences CONSTANT FINAL)
    Q_PROPERTY(marlune::app::TabModel *tabs READ tabs CONSTANT FINAL)
    Q_PROPERTY(marlune::app::TabListModels *lists READ lists CONSTANT FINAL)
    Q_PROPERTY(marlune::app::WindowControls *controls READ controls CONSTANT FINAL)
    Q_PROPERTY(marlune::app::SettingsReactions *settingsReactions READ settingsReactions CONSTANT FINAL)
    Q_PROPERTY(marlune::app::SystemAppearance *appearance READ appearance CONSTANT FINAL)
    // The now-playing column's presenter, fed with the routed active and last channel.
    Q_PROPERTY(marlune::nowplaying::NowPlayingColumn *nowPlaying READ nowPlaying CONSTANT FINAL)
    // The presenters of the settings window and the setup wizard, made when a sheet opens.
    Q_PROPERTY(marlune::settings::SettingsSheets *sheets READ sheets CONSTANT FINAL)
    Q_PROPERTY(bool tabLayout READ tabLayout CONSTANT FINAL)
    // {id, name, logo, catName, url}, empty when nothing plays (or no last channel is known).
    Q_PROPERTY(QVariantMap activeChannel READ activeChannelItem NOTIFY activeChannelChanged FINAL)
    Q_PROPERTY(QVariantMap lastChannel READ lastChannelItem NOTIFY lastChannelChanged FINAL)
    // The player's and the speakers' error notices: their text (an empty one too), undefined for none.
    Q_PROPERTY(QVariant playerNotice READ playerNotice NOTIFY noticesChanged FINAL)
    Q_PROPERTY(QVariant speakerNotice READ speakerNotice NOTIFY noticesChanged FINAL)
    // The stores the views read and call directly (each is its own QObject with properties).
    Q_PROPERTY(QObject *settingsStore READ settingsStoreObject CONSTANT FINAL)
    Q_PROPERTY(QObject *player READ playerObject CONSTANT FINAL)
    Q_PROPERTY(QObject *cast READ castObject CONSTANT FINAL)
    // The speaker manager; null in a build without speaker output.
    Q_PROPERTY(QObject *speakers READ speakersObject CONSTANT FINAL)
    // The speaker manager while speaker output is switched on, else null: an output picker is offered
    // only then (with output off the routing ignores the speakers).
    Q_PROPERTY(QObject *offeredSpeakers READ offeredSpeakersObject NOTIFY offeredSpeakersChanged FINAL)
    Q_PROPERTY(QObject *channelStore READ channelStoreObject CONSTANT FINAL)
    Q_PROPERTY(QObject *musicChoice READ musicChoiceObject CONSTANT FINAL)
    Q_PROPERTY(QObject *favorites READ favoritesObject CONSTANT FINAL)
    Q_PROPERTY(QObject *customStore READ customStoreObject CONSTANT FINAL)
    Q_PROPERTY(QObject *radio READ radioObject CONSTANT FINAL)
    Q_PROPERTY(QObject *feeds READ feedsObject CONSTANT FINAL)
    Q_PROPERTY(QObject *lookaround READ lookaroundObject CONSTANT FINAL)
    Q_PROPERTY(QObject *plex READ plexObject CONSTANT FINAL)
    Q_PROPERTY(QObject *friends READ friendsObject CONSTANT FINAL)
    Q_PROPERTY(QObject *library READ libraryObject CONSTANT FINAL)
    // What the library browser reads of playback and asks of it (an MrlActions).
    Q_PROPERTY(QObject *libraryActions READ libraryActionsObject CONSTANT FINAL)
public:
    struct Options {
        bool tabLayout = false; // the tab layout instead of the split layouts
        PlaybackRouter::CastHandOff castHandOff;
    };

    MainWindowController(const AppEnvironment &environment, WidgetBridge &widgets, Options options,
                         QObject *parent = nullptr);
    ~MainWindowController() override;

    AppStores &stores() { return *stores_; }
    WindowState *state() const { return state_.get(); }
    WindowPreferences *preferences() const { return preferences_.get(); }
    TabModel *tabs() const { return tabs_.get(); }
    TabListModels *lists() const { return lists_.get(); }
    WindowControls *controls() const { return controls_.get(); }
    SettingsReactions *settingsReactions() const { return settingsReactions_.get(); }
    SystemAppearance *appearance() const { return appearance_.get(); }
    nowplaying::NowPlayingColumn *nowPlaying() const { return nowPlaying_.get(); }
    settings::SettingsSheets *sheets() const { return sheets_.get(); }
    HttpClient &http() const { return http_; }
    UserDefaults &defaults() const { return defaults_; }
    DisconnectLog &disconnectLog() const { return disconnectLog_; }
    PlaybackRouter &router() { return *router_; }
    NowPlayingPublisher &publisher() { return *publisher_; }
    AutoPlay &autoPlayer() { return *autoPlay_; }
    bool tabLayout() const { return options_.tabLayout; }

    // Every known channel: provider, Music Choice, radio directory, favourite snapshots, custom, in
    // that order, repeats kept.
    QList<Channel> allChannels() const;
    // The tab shown for a channel a play request started (see tabs::requestedChannelTab).
    int requestedChannelTab(const Channel &channel) const;
    // The channel whose id is the stored "lastChannelId", if a source lists it.
    std::optional<Channel> lastChannel() const;
    std::optional<Channel> activeChannel() const { return router_->activeChannel(); }
    // The two as {id, name, logo, catName, url}, empty for none.
    QVariantMap activeChannelItem() const;
    QVariantMap lastChannelItem() const;
    QVariant playerNotice() const;
    QVariant speakerNotice() const;

    // The window came on screen (every time; the work it starts happens once per window).
    Q_INVOKABLE void windowShown();
    // What the window starts when shown, in order; also callable alone (tests).
    QCoro::Task<> startupTask();
    void handleLayoutAppear();
    void installPlayerHooks();

    void playChannel(const Channel &channel) { router_->playChannel(channel); }
    // Plays the first known channel with this id; false when none has it.
    Q_INVOKABLE bool playChannelId(const QString &channelId);
    // The now-playing pane's previous (-1) and next (+1).
    Q_INVOKABLE void skipChannel(int direction);
    Q_INVOKABLE void toggleFavorite(const QString &channelId);
    // A drag on the favourites list (offsets of the shown rows); ignored while sorted by name.
    Q_INVOKABLE void moveFavorites(const QVariantList &sourceOffsets, int destinationOffset);
    void moveFavorites(const QList<int> &sourceOffsets, int destinationOffset);
    // A "Play Channel" request arrived from outside while the window runs.
    Q_INVOKABLE void playChannelRequested();
    // The window's actions that start store work nobody waits for.
    Q_INVOKABLE void reloadChannels();
    Q_INVOKABLE void reloadMusicChoice();
    // The custom tab opened: its store loads while it holds no channels.
    Q_INVOKABLE void loadCustomIfNeeded();
    // Stops this computer's playback at once and the speakers after it.
    Q_INVOKABLE void stopAllOutputs();
    // Plays the last channel and shows it on its tab.
    Q_INVOKABLE void resumeLastChannel();
    // A click on a notice ("player", "speaker", "friend" or "settings") clears that notice at once.
    Q_INVOKABLE void dismissNotice(const QString &source);
    // A track row of the Plex browser was tapped: plays the store's track on `row` when a server and
    // a token are known.
    Q_INVOKABLE void playPlexRow(int row);
    // A friend's channel (the name their presence gives): the first of the user's channels by that
    // name plays; without one the friends notice says so.
    Q_INVOKABLE void tuneToFriend(const QString &channel);

    QString favoritesWidgetKey() const;
    void publishWidgetFavorites();

    // The playback callbacks (also reached through the tracking of the stores).
    void castConnectionChanged(bool connected);
    void currentChannelChanged(const std::optional<Channel> &channel);
    void lastChannelChanged(const std::optional<Channel> &channel);

Q_SIGNALS:
    void activeChannelChanged();
    void lastChannelChanged();
    void noticesChanged();
    void offeredSpeakersChanged();

private:
    QObject *settingsStoreObject() const;
    QObject *playerObject() const;
    QObject *castObject() const;
    QObject *speakersObject() const;
    QObject *offeredSpeakersObject() const;
    QObject *channelStoreObject() const;
    QObject *musicChoiceObject() const;
    QObject *favoritesObject() const;
    QObject *customStoreObject() const;
    QObject *radioObject() const;
    QObject *feedsObject() const;
    QObject *lookaroundObject() const;
    QObject *plexObject() const;
    QObject *friendsObject() const;
    QObject *libraryObject() const;
    QObject *libraryActionsObject() const;
    void connectChangeHandlers();
    void connectSelfClearing();
    void connectNowPlaying();
    void connectSheets();
    QCoro::Task<ErrorLogUploadResult> uploadErrorLog();
    void favoritesKeyMayHaveChanged();
    // The visible tabs changed: the stored default tab shows once it appears (unless a tab was picked
    // since the launch), and a tab that went away is left for a visible one.
    void visibleTabsChanged();

    Options options_;
    WidgetBridge &widgets_;
    Clock &clock_;
    HttpClient &http_;
    UserDefaults &defaults_;
    DisconnectLog &disconnectLog_;
    const RuntimeConfig &config_;
    std::unique_ptr<AppStores> stores_;
    std::unique_ptr<WindowState> state_;
    std::unique_ptr<WindowPreferences> preferences_;
    std::unique_ptr<TabModel> tabs_;
    std::unique_ptr<PlayChannelPickup> pickup_;
    std::unique_ptr<PlaybackRouter> router_;
    std::unique_ptr<NowPlayingPublisher> publisher_;
    std::unique_ptr<AutoPlay> autoPlay_;
    std::unique_ptr<SettingsReactions> settingsReactions_;
    std::unique_ptr<TabListModels> lists_;
    std::unique_ptr<WindowControls> controls_;
    std::unique_ptr<SystemAppearance> appearance_;
    std::unique_ptr<PlaybackTracking> tracking_;
    std::unique_ptr<QObject> crowdPlayer_;
    std::unique_ptr<MrlActions> libraryActions_;
    std::unique_ptr<LibraryActionsLink> libraryLink_;
    std::unique_ptr<LyricsStore> lyrics_;
    std::unique_ptr<TrackDurationLookup> durations_;
    std::unique_ptr<nowplaying::NowPlayingColumn> nowPlaying_;
    std::unique_ptr<ListTint> listTint_;         // the tab layout only
    std::unique_ptr<ErrorLogUploader> uploader_; // made at the first upload
    std::unique_ptr<settings::SettingsSheets> sheets_;

    bool shown_ = false;
    bool didApplyDefaultTab_ = false;
    // The stored default tab was not visible yet when the launch tab was chosen.
    bool defaultTabPending_ = false;
    int launchTab_ = 0;
    bool hasScrolledOnLaunch_ = false;
    QString favoritesKey_;
};

} // namespace marlune::app
