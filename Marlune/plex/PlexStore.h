#pragma once
// The one owner of everything Plex while the app runs: the on/off switch, sign-in by PIN (a PIN
// made on the account service, confirmed by the user in the browser, then polled until it carries
// a token), the chosen media server, the token, and the levels of the Plex browser. The switch,
// the client identifier and the server are kept in the user defaults ("plexEnabled",
// "plexClientID", "plexServer"), the token in the SecretStore. Main thread only.
//
// For views: `authState` (+ `authMessage` for the Error state), `pinCode` while the browser step
// waits, the server, `isLoading`, `browseError`, the level shown (`levelKind`, `levelTitle`,
// `canGoBack`) and its rows (`levelRows`); commands signIn(), signOut(), reloadHome(),
// openPlaylists(), openRow(row) and goBack(). The main window calls loadIfNeeded() at start-up
// and plays tracks with `server` and `token`.
//
// Signing out stops the sign-in, the poll and every load in flight: nothing they return is
// published afterwards. Of overlapping loads only the newest publishes.

#include "Marlune/plex/PlexAPI.h"
#include "Marlune/plex/PlexBrowse.h"
#include "Marlune/plex/PlexLevelModel.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace marlune::app {

class Clock;
class KeyValueFile;
class SecretStore;

// A track to play, with where it streams from.
struct PlexPlayRequest {
    PlexTrack track;
    QString serverUri;
    QString token;
};

class PlexStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app's stores")
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged FINAL)
    Q_PROPERTY(AuthState authState READ authState NOTIFY authStateChanged FINAL)
    Q_PROPERTY(QString authMessage READ authMessage NOTIFY authStateChanged FINAL)
    Q_PROPERTY(QString pinCode READ pinCode NOTIFY pinCodeChanged FINAL)
    Q_PROPERTY(bool hasServer READ hasServer NOTIFY serverChanged FINAL)
    Q_PROPERTY(QString serverName READ serverName NOTIFY serverChanged FINAL)
    Q_PROPERTY(QString serverUri READ serverUri NOTIFY serverChanged FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(QString browseError READ browseErrorText NOTIFY browseErrorChanged FINAL)
    Q_PROPERTY(bool hasBrowseError READ hasBrowseError NOTIFY browseErrorChanged FINAL)
    Q_PROPERTY(LevelKind levelKind READ levelKind NOTIFY levelChanged FINAL)
    Q_PROPERTY(QString levelTitle READ levelTitle NOTIFY levelChanged FINAL)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY levelChanged FINAL)
    Q_PROPERTY(marlune::app::PlexLevelModel *levelRows READ levelRows CONSTANT FINAL)
public:
    enum class AuthState { NotConnected, Connecting, WaitingForBrowser, Discovering, Connected, Error };
    Q_ENUM(AuthState)
    enum class LevelKind { None, Home, Albums, Playlists, Tracks };
    Q_ENUM(LevelKind)

    static constexpr auto kEnabledKey = "plexEnabled";
    static constexpr auto kServerKey = "plexServer";
    static constexpr auto kClientIDKey = "plexClientID";
    static constexpr auto kLegacyTokenKey = "plexToken"; // older data kept the token in the defaults

    struct Dependencies {
        PlexAPI &api;
        KeyValueFile &defaults;
        SecretStore &secrets;
        Clock &clock;
        QString webSignInBaseURL;                  // the page where the user confirms the PIN
        std::function<void(const QUrl &)> openURL; // empty: the desktop's browser
        std::chrono::milliseconds pollInterval{2000};
        std::chrono::milliseconds pinLifetime{std::chrono::minutes(10)}; // when the service names none
    };

    // Everything but the token is read at once; the token arrives from the SecretStore shortly
    // after (loadIfNeeded() waits for it). `api` must outlive the store.
    explicit PlexStore(Dependencies dependencies, QObject *parent = nullptr);
    ~PlexStore() override;

    bool enabled() const { return enabled_; }
    // Stores "plexEnabled" on every call, even with the same value; signs nobody in or out.
    void setEnabled(bool enabled);
    AuthState authState() const { return authState_; }
    QString authMessage() const { return authMessage_; }
    // Also for callers (the settings view); `message` is kept only with Error.
    void setAuthState(AuthState state, const QString &message = {});
    QString pinCode() const { return pinCode_; }
    const std::optional<PlexServer> &server() const { return server_; }
    bool hasServer() const { return server_.has_value(); }
    QString serverName() const { return server_ ? server_->name : QString(); }
    QString serverUri() const { return server_ ? server_->uri : QString(); }
    bool isLoading() const { return isLoading_; }
    const std::optional<QString> &browseError() const { return browseError_; }
    QString browseErrorText() const { return browseError_.value_or(QString()); }
    bool hasBrowseError() const { return browseError_.has_value(); }
    const std::optional<PlexBrowseLevel> &currentLevel() const { return currentLevel_; }
    const QList<PlexBrowseLevel> &browseStack() const { return browseStack_; }
    LevelKind levelKind() const;
    QString levelTitle() const { return currentLevel_ ? currentLevel_->title : QString(); }
    bool canGoBack() const { return !browseStack_.isEmpty(); }
    PlexLevelModel *levelRows() { return &levelRows_; }
    // Never shown or logged: for stream and artwork addresses only.
    const std::optional<QString> &token() const { return token_; }
    const QString &clientID() const { return clientID_; }
    // The track on `row` of a tracks level.
    std::optional<PlexTrack> trackAt(int row) const;
    // The track on `row` of a tracks level with the server's address and the token; none without
    // a server or a token (nothing can play then).
    std::optional<PlexPlayRequest> playRequest(int row) const;

    // Starts the PIN sign-in; a sign-in or poll already running is replaced.
    Q_INVOKABLE void signIn();
    // Polls PIN `id` every poll interval until it carries a token or expires (`lifetime` from
    // now; the default lifetime when none), replacing a poll already running.
    void pollPin(std::int64_t id, std::optional<std::chrono::milliseconds> lifetime = std::nullopt);
    Q_INVOKABLE void signOut();
    // Loads the server's music libraries as the home level; a failed load looks for the server
    // once more and uses it at a new address. Does nothing without a server and a token.
    QCoro::Task<> loadHome();
    Q_INVOKABLE void reloadHome();
    // Each does nothing without a server and a token; the level shown is pushed when the new one
    // has loaded.
    Q_INVOKABLE void openPlaylists();
    void openLibrary(const PlexLibrary &library);
    void openAlbum(const PlexAlbum &album);
    void openPlaylist(const PlexAlbum &playlist);
    // Opens what `row` of the level shown stands for: a library, an album or a playlist.
    Q_INVOKABLE void openRow(int row);
    // Shows the level below; stops a load in flight, whose level would land on the wrong one.
    Q_INVOKABLE void goBack();
    // At start-up: loads the home level when switched on, signed in and nothing is shown yet.
    Q_INVOKABLE void loadIfNeeded();

Q_SIGNALS:
    void enabledChanged();
    void authStateChanged();
    void pinCodeChanged();
    void serverChanged();
    void isLoadingChanged();
    void browseErrorChanged();
    void levelChanged();
    // The SecretStore holds a new token, or none: the error log's secret list should re-read it.
    void storedTokenChanged();

private:
    struct Load {
        quint64 generation;
        CancelToken cancel;
    };
    QCoro::Task<> restoreToken();
    QCoro::Task<> signInTask(quint64 generation, CancelToken cancel);
    QCoro::Task<> pollTask(std::int64_t id, std::chrono::milliseconds deadline, quint64 generation,
                           CancelToken cancel);
    QCoro::Task<> connectWithToken(QString token, quint64 generation, CancelToken cancel);
    // Opens a level titled `title` whose list `query` (server uri, token, cancel) loads.
    template <class Content, class Query> void openLevel(const QString &title, Query query);
    QCoro::Task<> pushLevel(QString title, QCoro::Task<PlexResult<PlexBrowseContent>> load, Load current);
    bool isCurrent(const Load &load) const {
        return load.generation == loadGeneration_ && !load.cancel.isCancelled();
    }
    Load beginLoad();
    void stopLoads();
    void failLoad(const PlexError &error);
    void stopSignIn();
    void persistToken(std::optional<QString> token);
    QCoro::Task<> tokenWriter();
    void saveServer(const PlexServer &server);
    void setServer(std::optional<PlexServer> server);
    void setPinCode(const QString &code);
    void setIsLoading(bool loading);
    void setBrowseError(std::optional<QString> error);
    void setLevel(std::optional<PlexBrowseLevel> level, QList<PlexBrowseLevel> stack);

    Dependencies deps_;
    bool enabled_ = false;
    AuthState authState_ = AuthState::NotConnected;
    QString authMessage_;
    QString pinCode_;
    std::optional<PlexServer> server_;
    QList<PlexBrowseLevel> browseStack_;
    std::optional<PlexBrowseLevel> currentLevel_;
    bool isLoading_ = false;
    std::optional<QString> browseError_;
    std::optional<QString> token_;
    QString clientID_;
    PlexLevelModel levelRows_;

    // Bumped by signIn() and signOut(): a sign-in or poll of an older generation ends quietly.
    quint64 authGeneration_ = 0;
    CancelToken signInCancel_;
    CancelToken pollCancel_;
    // Bumped by every load, signOut() and goBack(): only the newest load publishes.
    quint64 loadGeneration_ = 0;
    CancelToken loadCancel_;
    // Bumped whenever the token is set or cleared: a token read from the SecretStore at start
    // arriving later is dropped.
    quint64 tokenGeneration_ = 0;
    bool tokenKnown_ = false;
    bool loadWhenTokenKnown_ = false;
    std::optional<QString> legacyToken_;
    // The SecretStore is written by one task at a time; the last token asked for is what stays.
    std::optional<QString> wantedSecret_;
    std::optional<QString> writtenSecret_;
    bool secretKnown_ = false;
    bool writingSecret_ = false;
};

} // namespace marlune::app
