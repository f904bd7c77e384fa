/*
 * Signs in to Plex, keeps the token and server across runs, and loads the browser's levels, all as
 * coroutines. Sign-in runs from signIn() through the PIN poll to connectWithToken(), which finds a
 * server and loads the home level; opening a row pushes the shown level onto browseStack_ once the
 * new one has arrived. Separate generation counters for sign-in, token and loads tell a resumed
 * coroutine whether its work is still wanted. Together with the QPointer guard they must be
 * checked after a co_await, before members are touched.
 */
#include "Marlune/plex/PlexStore.h"

#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/SecretStore.h"
#include "Marlune/plex/PlexLog.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUuid>

#include <utility>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

const QString kBrowseError = u"Can't reach your Plex server.\nCheck that it's on and try again."_s;
const QString kStartFailed = u"Could not start auth: "_s;
const QString kServerNotFound = u"Server not found: "_s;
// The setting that is missing goes to the log, not to the user, who cannot change the build.
const QString kNotSetUp = u"Plex sign-in is not available in this build."_s;
const QString kExpired =
    u"Sign-in expired: the code was not confirmed in time.\nSign in again for a new code."_s;
const QString kTokenSecret = QLatin1String(SettingsStore::kPlexTokenSecret);

// Treats an empty token as none, so later code needs to test only for presence.
std::optional<QString> nonEmpty(std::optional<QString> text) {
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> stringValue(const KeyValueFile &defaults, const char *key) {
    const auto value = defaults.value(QLatin1String(key));
    // Checked first because get<std::string>() throws on another JSON type; such a value reads as
    // absent.
    if (!value || !value->is_string()) return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

bool sameServer(const std::optional<PlexServer> &a, const std::optional<PlexServer> &b) {
    // Two absent servers are the same; an absent and a present one are not.
    if (!a || !b) return a.has_value() == b.has_value();
    return a->name == b->name && a->uri == b->uri;
}

// Wraps a query's list as the content of a level.
template <class Content, class T>
QCoro::Task<PlexResult<PlexBrowseContent>> asContent(QCoro::Task<PlexResult<QList<T>>> query) {
    const auto result = co_await std::move(query);
    // An error passes through unchanged, so failLoad() still sees its code.
    if (!result) co_return result.error();
    co_return PlexBrowseContent(Content{*result});
}

} // namespace

// The saved server and the legacy token are read before restoreToken(), which needs both to decide
// whether the state is Connected. The secret may still be on its way when the constructor returns;
// tokenKnown_ tells when it has come.
PlexStore::PlexStore(Dependencies dependencies, QObject *parent)
    : QObject(parent), deps_(std::move(dependencies)) {
    KeyValueFile &defaults = deps_.defaults;
    if (const auto id = stringValue(defaults, kClientIDKey)) {
        clientID_ = *id;
    } else {
        // Twelve characters of a UUID include its first hyphen: 3f2504e0-4f89-... gives
        // "hbf-ios-3f2504e0-4f8". The id is stored at once so that later runs send the same one.
        clientID_ = u"hbf-ios-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().left(12);
        defaults.setValue(QLatin1String(kClientIDKey), clientID_.toStdString());
    }
    const auto enabled = defaults.value(QLatin1String(kEnabledKey));
    // A missing value or one that is not a boolean counts as off.
    enabled_ = enabled && enabled->is_boolean() && enabled->get<bool>();
    // Undecodable bytes are left in place: another version may read them.
    if (const auto bytes = defaults.data(QLatin1String(kServerKey))) server_ = decode<PlexServer>(*bytes);
    legacyToken_ = nonEmpty(stringValue(defaults, kLegacyTokenKey));
    restoreToken();
}

PlexStore::~PlexStore() {
    // Requests in flight end now instead of running on for a store that is gone.
    stopSignIn();
    stopLoads();
}

QCoro::Task<> PlexStore::restoreToken() {
    // signOut() and connectWithToken() raise this counter, so a slow read cannot put an old token
    // over their result.
    const quint64 generation = tokenGeneration_;
    const QPointer<PlexStore> self(this);
    std::optional<QString> token;
    if (legacyToken_) {
        // Copied before persistToken(), whose writer resets legacyToken_ once the secret is
        // stored.
        token = legacyToken_;
        persistToken(legacyToken_); // the defaults key goes once the SecretStore holds it
    } else {
        token = nonEmpty(co_await deps_.secrets.read(kTokenSecret));
        if (!self || generation != tokenGeneration_) co_return; // signed in or out meanwhile
    }
    token_ = token;
    tokenKnown_ = true;
    // A saved server counts as connected only with a token to reach it.
    if (token_ && server_ && authState_ == AuthState::NotConnected) setAuthState(AuthState::Connected);
    // The flag is cleared as it is read, so a load that loadIfNeeded() had to put off runs once.
    if (std::exchange(loadWhenTokenKnown_, false)) loadIfNeeded();
}

void PlexStore::setEnabled(bool enabled) {
    // Written before the comparison, so the setting is stored even when it equals the current
    // value.
    deps_.defaults.setValue(QLatin1String(kEnabledKey), enabled);
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Q_EMIT enabledChanged();
}

void PlexStore::setAuthState(AuthState state, const QString &message) {
    // The message belongs to Error alone and is dropped for other states. Two errors with
    // different texts still count as a change.
    const QString text = state == AuthState::Error ? message : QString();
    if (state == authState_ && text == authMessage_) return;
    authState_ = state;
    authMessage_ = text;
    Q_EMIT authStateChanged();
}

PlexStore::LevelKind PlexStore::levelKind() const {
    if (!currentLevel_) return LevelKind::None;
    const PlexBrowseContent &content = currentLevel_->content;
    if (std::holds_alternative<PlexHome>(content)) return LevelKind::Home;
    if (std::holds_alternative<PlexAlbumList>(content)) return LevelKind::Albums;
    if (std::holds_alternative<PlexPlaylistList>(content)) return LevelKind::Playlists;
    return LevelKind::Tracks;
}

// Gives nothing when the shown level is not a tracks level or the row is outside it, so a row from
// an outdated view is harmless.
std::optional<PlexTrack> PlexStore::trackAt(int row) const {
    if (!currentLevel_) return std::nullopt;
    const auto *list = std::get_if<PlexTrackList>(&currentLevel_->content);
    if (!list || row < 0 || row >= list->tracks.size()) return std::nullopt;
    return list->tracks.at(row);
}

std::optional<PlexPlayRequest> PlexStore::playRequest(int row) const {
    auto track = trackAt(row);
    // A track can be played only with the server and token it is fetched with, so the request
    // carries both.
    if (!track || !server_ || !token_) return std::nullopt;
    return PlexPlayRequest{std::move(*track), server_->uri, *token_};
}

// MARK: Sign-in

void PlexStore::stopSignIn() {
    ++authGeneration_; // before cancelling: a task resumed by the cancel must already see it is stale
    signInCancel_.cancel();
    pollCancel_.cancel();
}

void PlexStore::signIn() {
    stopSignIn();
    // The old token stays cancelled, so each attempt needs a new one.
    signInCancel_ = CancelToken();
    setPinCode({});
    if (!deps_.api.canSignIn()) {
        qCWarning(lcPlex)
            << "sign-in needs the account service address: set plexAccountBaseURL in marlune.conf";
        setAuthState(AuthState::Error, kNotSetUp);
        return;
    }
    setAuthState(AuthState::Connecting);
    // The generation is passed by value: the task compares the number it began with to the current
    // one.
    signInTask(authGeneration_, signInCancel_);
}

QCoro::Task<> PlexStore::signInTask(quint64 generation, CancelToken cancel) {
    const QPointer<PlexStore> self(this);
    const auto pin = co_await deps_.api.createPin(clientID_, cancel);
    if (!self || generation != authGeneration_) co_return;
    if (!pin) {
        qCWarning(lcPlex).noquote() << "PIN creation failed:" << pin.error().description();
        // The user gets the general text; the log line above has the more exact reason.
        setAuthState(AuthState::Error, kStartFailed + pin.error().userMessage());
        co_return;
    }
    if (const auto url = PlexAPI::webSignInURL(deps_.webSignInBaseURL, clientID_, pin->code)) {
        if (deps_.openURL)
            deps_.openURL(*url);
        else
            QDesktopServices::openUrl(*url);
    } else {
        qCWarning(lcPlex) << "no sign-in page to open (plexWebSignInBaseURL); the code is shown instead";
    }
    setPinCode(pin->code);
    setAuthState(AuthState::WaitingForBrowser);
    std::optional<std::chrono::milliseconds> lifetime;
    // A missing, zero or negative lifetime is left unset, and pollPin() then uses
    // deps_.pinLifetime. An expiresIn of 900 becomes 900000 ms.
    if (pin->expiresIn && *pin->expiresIn > 0) lifetime = std::chrono::seconds(*pin->expiresIn);
    pollPin(pin->id, lifetime);
}

void PlexStore::pollPin(std::int64_t id, std::optional<std::chrono::milliseconds> lifetime) {
    // Ends a poll that is still running, so that one PIN is polled at a time.
    pollCancel_.cancel();
    pollCancel_ = CancelToken();
    // The deadline is a point on the clock, not a duration: at 5 s elapsed with a lifetime of 900
    // s it is 905 s.
    pollTask(id, deps_.clock.elapsed() + lifetime.value_or(deps_.pinLifetime), authGeneration_, pollCancel_);
}

QCoro::Task<> PlexStore::pollTask(std::int64_t id, std::chrono::milliseconds deadline, quint64 generation,
                                  CancelToken cancel) {
    const QPointer<PlexStore> self(this);
    // The token is tested besides the generation because pollPin() can replace a poll without
    // changing authGeneration_. self comes first, as the member may be gone.
    const auto stale = [&] { return !self || cancel.isCancelled() || generation != authGeneration_; };
    for (;;) {
        // sleepFor() is given no cancel token, so a stopped poll ends when this wait is over.
        co_await deps_.clock.sleepFor(deps_.pollInterval);
        if (stale()) co_return;
        // Tested before the request only, so a confirmation that arrives in a reply sent before
        // the deadline still counts.
        if (deps_.clock.elapsed() >= deadline) {
            setPinCode({});
            setAuthState(AuthState::Error, kExpired);
            co_return;
        }
        // A failed poll is tried again on the next pass, unseen.
        const auto poll = co_await deps_.api.pollPin(id, clientID_, cancel);
        if (stale()) co_return;
        // Until the user confirms, the token is absent or empty, and the loop goes on.
        if (poll && poll->authToken && !poll->authToken->isEmpty()) {
            co_await connectWithToken(*poll->authToken, generation, cancel);
            co_return;
        }
    }
}

// Takes over the new token before looking for a server, so the token is kept and stored even if
// discovery fails.
QCoro::Task<> PlexStore::connectWithToken(QString token, quint64 generation, CancelToken cancel) {
    const QPointer<PlexStore> self(this);
    stopLoads(); // what loads now belongs to the account signed in before
    setIsLoading(false);
    // Makes a restoreToken() that still waits for the secret store drop its result.
    ++tokenGeneration_;
    tokenKnown_ = true;
    token_ = token;
    persistToken(token);
    setPinCode({});
    setAuthState(AuthState::Discovering);
    const auto found = co_await deps_.api.discoverServer(token, clientID_, cancel);
    // A sign-out or a new sign-in during discovery must not be overwritten by this server.
    if (!self || cancel.isCancelled() || generation != authGeneration_) co_return;
    if (!found) {
        qCWarning(lcPlex).noquote() << "no reachable media server:" << found.error().description();
        setAuthState(AuthState::Error, kServerNotFound + found.error().userMessage());
        co_return;
    }
    // Set and saved before Connected is announced, so listeners to that state find the server in
    // place.
    setServer(*found);
    saveServer(*found);
    setAuthState(AuthState::Connected);
    co_await loadHome();
}

// Also reached from failLoad() when the server refuses the token. Both kinds of work are stopped
// before any field is cleared, so a resumed task cannot fill the fields again.
void PlexStore::signOut() {
    stopSignIn();
    stopLoads();
    ++tokenGeneration_;
    tokenKnown_ = true;
    // Otherwise a load put off earlier would still be marked as wanted.
    loadWhenTokenKnown_ = false;
    token_.reset();
    setPinCode({});
    setServer(std::nullopt);
    setAuthState(AuthState::NotConnected);
    setLevel(std::nullopt, {});
    // The loads were stopped: nothing is loading, and an error with a Retry that cannot load
    // anything would stay up for good.
    setIsLoading(false);
    setBrowseError(std::nullopt);
    // Removes the secret through the same writer as a store, so it cannot overtake a write in
    // progress.
    persistToken(std::nullopt);
    legacyToken_.reset();
    deps_.defaults.remove(QLatin1String(kLegacyTokenKey));
    deps_.defaults.remove(QLatin1String(kServerKey));
}

// MARK: Token and server storage

void PlexStore::persistToken(std::optional<QString> token) {
    // Only the latest wish is kept; a running tokenWriter() compares against it after its current
    // operation.
    wantedSecret_ = std::move(token);
    if (!writingSecret_) tokenWriter();
}

// Brings the secret store to wantedSecret_, one operation at a time. If a sign-out comes while
// token A is being written, the finished write leaves writtenSecret_ at A and wantedSecret_ empty,
// so the loop runs again and removes it.
QCoro::Task<> PlexStore::tokenWriter() {
    const QPointer<PlexStore> self(this);
    writingSecret_ = true;
    // After a failure the stored state is uncertain, so secretKnown_ being false forces a pass
    // even when the two values match.
    while (!secretKnown_ || writtenSecret_ != wantedSecret_) {
        // A copy, because wantedSecret_ can change during the wait.
        const std::optional<QString> want = wantedSecret_;
        bool ok = false;
        if (want)
            ok = co_await deps_.secrets.write(kTokenSecret, *want);
        else
            ok = co_await deps_.secrets.remove(kTokenSecret);
        if (!self) co_return;
        secretKnown_ = ok;
        writtenSecret_ = want;
        if (!ok) {
            // Kept in memory for this run; the next change of token tries again.
            qCWarning(lcPlex) << "the secret store did not take the Plex token change";
            // The same wish is not repeated at once, which would loop for as long as the store
            // fails. A wish that changed meanwhile gets its own try.
            if (wantedSecret_ == want) break;
            continue;
        }
        // The old key is removed only after the same token was stored, so a failed write does not
        // lose it.
        if (want && legacyToken_ == want) {
            deps_.defaults.remove(QLatin1String(kLegacyTokenKey));
            legacyToken_.reset();
        }
    }
    // Cleared on the failure path too, or persistToken() would start no writer again.
    writingSecret_ = false;
    Q_EMIT storedTokenChanged();
}

void PlexStore::saveServer(const PlexServer &server) {
    deps_.defaults.setData(QLatin1String(kServerKey), encode(server));
}

// MARK: Browsing

PlexStore::Load PlexStore::beginLoad() {
    // A new load replaces the one before it; stopLoads() has raised the generation that the
    // returned Load carries.
    stopLoads();
    loadCancel_ = CancelToken();
    setIsLoading(true);
    setBrowseError(std::nullopt);
    return Load{loadGeneration_, loadCancel_};
}

void PlexStore::stopLoads() {
    ++loadGeneration_; // before cancelling, as in stopSignIn()
    loadCancel_.cancel();
}

void PlexStore::failLoad(const PlexError &error) {
    qCWarning(lcPlex).noquote() << "browse load failed:" << error.description();
    // signOut() clears the level, the loading flag and the error itself, so nothing more is set
    // here.
    if (error.code == PlexError::Code::UserAuthenticationRequired) {
        signOut(); // the token is no longer valid
        return;
    }
    setBrowseError(kBrowseError);
    setIsLoading(false);
}

// Loads the libraries from the saved server and, if that fails, looks for the server again. With
// saved address A and discovery giving B, the libraries are asked of B, and B is saved only once
// it has answered.
QCoro::Task<> PlexStore::loadHome() {
    if (!server_ || !token_) co_return;
    const Load load = beginLoad();
    // Copies, since server_ and token_ can change while the requests are out.
    const PlexServer server = *server_;
    const QString token = *token_;
    const QPointer<PlexStore> self(this);
    auto libraries = co_await deps_.api.musicLibraries(server.uri, clientID_, token, load.cancel);
    if (!self || !isCurrent(load)) co_return;
    PlexServer shown = server;
    if (!libraries) {
        // The server may have moved (a new address at home, a relay): look for it once more.
        const PlexError first = libraries.error();
        const auto found = co_await deps_.api.discoverServer(token, clientID_, load.cancel);
        if (!self || !isCurrent(load)) co_return;
        if (!found) {
            failLoad(found.error());
            co_return;
        }
        // Asking the same address again would gain nothing, so the first error is reported; if
        // that was a 401, failLoad() signs out.
        if (found->uri == server.uri) {
            failLoad(first);
            co_return;
        }
        libraries = co_await deps_.api.musicLibraries(found->uri, clientID_, token, load.cancel);
        if (!self || !isCurrent(load)) co_return;
        if (!libraries) {
            failLoad(libraries.error());
            co_return;
        }
        shown = *found;
        setServer(shown);
        saveServer(shown);
    }
    // Home starts with an empty stack, so there is no level to go back to.
    setLevel(PlexBrowseLevel{shown.name, PlexHome{*libraries}}, {});
    setIsLoading(false);
}

void PlexStore::reloadHome() {
    loadHome();
}

// Waits for a level's content and then shows it. Until then the current level and the stack stay
// as they are, so a failed load leaves the user where they were.
QCoro::Task<> PlexStore::pushLevel(QString title, QCoro::Task<PlexResult<PlexBrowseContent>> load,
                                   Load current) {
    // The level shown at the tap: it goes onto the stack when the new one arrives.
    const std::optional<PlexBrowseLevel> previous = currentLevel_;
    const QPointer<PlexStore> self(this);
    const auto content = co_await std::move(load);
    if (!self || !isCurrent(current)) co_return;
    if (!content) {
        failLoad(content.error());
        co_return;
    }
    // With Home shown and an empty stack, opening a library gives the stack [Home] and shows the
    // albums.
    QList<PlexBrowseLevel> stack = browseStack_;
    if (previous) stack.append(*previous);
    setLevel(PlexBrowseLevel{title, *content}, std::move(stack));
    setIsLoading(false);
}

template <class Content, class Query> void PlexStore::openLevel(const QString &title, Query query) {
    if (!server_ || !token_) return;
    const Load load = beginLoad();
    // query runs before this returns, which is why the callers' lambdas may capture their
    // arguments by reference.
    pushLevel(title, asContent<Content>(query(server_->uri, *token_, load.cancel)), load);
}

void PlexStore::openPlaylists() {
    openLevel<PlexPlaylistList>(u"Playlists"_s, [this](QString uri, QString token, CancelToken cancel) {
        return deps_.api.playlists(uri, clientID_, token, cancel);
    });
}

void PlexStore::openLibrary(const PlexLibrary &library) {
    openLevel<PlexAlbumList>(library.title, [&](QString uri, QString token, CancelToken cancel) {
        // The id is passed by value, so the request does not depend on library once it has
        // started.
        return deps_.api.albums(uri, clientID_, token, library.id, cancel);
    });
}

void PlexStore::openAlbum(const PlexAlbum &album) {
    openLevel<PlexTrackList>(album.title, [&](QString uri, QString token, CancelToken cancel) {
        return deps_.api.albumTracks(uri, clientID_, token, album.id, cancel);
    });
}

void PlexStore::openPlaylist(const PlexAlbum &playlist) {
    openLevel<PlexTrackList>(playlist.title, [&](QString uri, QString token, CancelToken cancel) {
        return deps_.api.playlistTracks(uri, clientID_, token, playlist.id, cancel);
    });
}

void PlexStore::openRow(int row) {
    // The upper bound is checked for each list below; a row past the end opens nothing, and
    // neither does a tracks level.
    if (!currentLevel_ || row < 0) return;
    const PlexBrowseContent &content = currentLevel_->content;
    // The level decides: a card on the playlists level opens a playlist, never an album.
    if (const auto *home = std::get_if<PlexHome>(&content); home && row < home->libraries.size())
        openLibrary(home->libraries.at(row));
    else if (const auto *albums = std::get_if<PlexAlbumList>(&content); albums && row < albums->albums.size())
        openAlbum(albums->albums.at(row));
    else if (const auto *lists = std::get_if<PlexPlaylistList>(&content);
             lists && row < lists->playlists.size())
        openPlaylist(lists->playlists.at(row));
}

void PlexStore::goBack() {
    if (browseStack_.isEmpty()) return;
    // A level still loading would otherwise arrive later and be pushed on top of the one returned
    // to.
    stopLoads();
    setIsLoading(false);
    QList<PlexBrowseLevel> stack = browseStack_;
    // The earlier level is shown from memory without a request: the stack [Home, Albums] becomes
    // [Home] with Albums shown.
    PlexBrowseLevel level = stack.takeLast();
    setLevel(std::move(level), std::move(stack));
}

void PlexStore::loadIfNeeded() {
    // A level already shown is kept; reloadHome() is the way to load it anew.
    if (!enabled_ || currentLevel_) return;
    if (!tokenKnown_) {
        loadWhenTokenKnown_ = true; // the SecretStore has not answered yet
        return;
    }
    if (token_ && server_) loadHome();
}

// MARK: Published fields

void PlexStore::setServer(std::optional<PlexServer> server) {
    // An equal server is not announced, so finding the saved one again causes no signal.
    if (sameServer(server, server_)) return;
    server_ = std::move(server);
    Q_EMIT serverChanged();
}

void PlexStore::setPinCode(const QString &code) {
    if (code == pinCode_) return;
    pinCode_ = code;
    Q_EMIT pinCodeChanged();
}

void PlexStore::setIsLoading(bool loading) {
    if (loading == isLoading_) return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

void PlexStore::setBrowseError(std::optional<QString> error) {
    if (error == browseError_) return;
    browseError_ = std::move(error);
    Q_EMIT browseErrorChanged();
}

void PlexStore::setLevel(std::optional<PlexBrowseLevel> level, QList<PlexBrowseLevel> stack) {
    // The stack is compared as well, since canGoBack() may change while the level stays equal.
    if (level == currentLevel_ && stack == browseStack_) return;
    currentLevel_ = std::move(level);
    browseStack_ = std::move(stack);
    // The rows are replaced before levelChanged, so listeners that read them find the new level.
    levelRows_.setContent(currentLevel_ ? std::optional(currentLevel_->content) : std::nullopt);
    Q_EMIT levelChanged();
}

} // namespace marlune::app

#include "moc_PlexStore.cpp"
