// The Plex store: what it reads at start, PIN sign-in against a fixture account service (the poll,
// its expiry, replacing and stopping it), browsing a fixture media server level by level, the home
// load's rediscovery and sign-out on a rejected token, and that sign-out or a newer load leaves
// nothing to be published by the work they stopped.
#include "PlexFixture.h"

#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/SecretStore.h"
#include "Marlune/plex/PlexStore.h"
#include "TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using AuthState = PlexStore::AuthState;
using LevelKind = PlexStore::LevelKind;

namespace {

const QString kUnreachable = u"Can't reach your provider.\nCheck your connection and try again."_s;
const QString kWebBase = u"https://sign-in.example"_s;

// One server with one direct, local connection, in the shape the account service lists it. `uri`
// decides where the store goes next, so a test moves a server by listing a different address.
Json resources(const QString &name, const QString &uri) {
    return Json::array(
        {Json{{"name", name},
              {"provides", "server"},
              {"connections", Json::array({Json{{"uri", uri}, {"local", true}, {"relay", false}}})}}});
}

// A media server with a small library (album 201 has tracks; playlist 302 has items).
Json mediaRoutes() {
    // Keys are the path with its query, so /playlists?playlistType=audio and /playlists/302/items
    // are separate routes.
    return Json{{"/identity", PlexFixture::answer(Json::object())},
                {"/library/sections", PlexFixture::fileAnswer(u"sections.json"_s)},
                {"/library/sections/1/all?type=9", PlexFixture::fileAnswer(u"albums.json"_s)},
                {"/library/metadata/201/children", PlexFixture::fileAnswer(u"album_children.json"_s)},
                {"/playlists?playlistType=audio", PlexFixture::fileAnswer(u"playlists.json"_s)},
                {"/playlists/302/items", PlexFixture::fileAnswer(u"playlist_items.json"_s)}};
}

// These are the store's own rows, without the playlists entry that the presenter puts on top of
// the home level.
QStringList titles(PlexStore &store) {
    QStringList list;
    const auto *model = store.levelRows();
    for (int row = 0; row < model->rowCount(); ++row)
        list << model->data(model->index(row), PlexLevelModel::TitleRole).toString();
    return list;
}

} // namespace

// A store over temporary settings and secrets. A test picks useServers() or useFakes() first,
// saves a sign-in if it needs one, then calls makeStore(), which dereferences `api` and starts
// from what is saved.
class PlexStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both objects stay for the whole test, so a second makeStore() starts from what the first
        // store saved, like an app started again.
        defaults = std::make_unique<KeyValueFile>(xdg.configHome() + u"/settings.json"_s);
        secrets = std::make_unique<SecretStore>(SecretStore::Backend::File, xdg.configHome());
    }
    void TearDown() override {
        // The store goes first, so the requests aborted next have no store left to change.
        store.reset();
        if (fakeAccount) fakeAccount->abortAll();
        if (fakeMedia) fakeMedia->abortAll();
    }

    // The API against fixture servers (real HTTP) or, with useFakes(), against clients that answer
    // on the test's command.
    void useServers(const QString &accountBase) {
        // One real client carries both account and media requests. useFakes() makes two, so that a
        // test can count what each side was asked.
        api = std::make_unique<PlexAPI>(http, PlexAPI::Config{accountBase});
    }
    void useFakes() {
        fakeAccount = std::make_unique<FakeHttpClient>();
        fakeMedia = std::make_unique<FakeHttpClient>();
        api = std::make_unique<PlexAPI>(*fakeAccount, *fakeMedia, PlexAPI::Config{u"http://localhost:9"_s});
    }
    void makeStore(std::chrono::milliseconds pinLifetime = 10min) {
        // Instead of opening a browser the callback records the address. The last two values are
        // the poll interval, 2 s, and the lifetime of a PIN for which the service names none.
        store = std::make_unique<PlexStore>(
            PlexStore::Dependencies{*api, *defaults, *secrets, clock, kWebBase,
                                    [this](const QUrl &url) { opened << url; }, 2s, pinLifetime});
        tester = std::make_unique<QAbstractItemModelTester>(
            store->levelRows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Connected after construction, so `states` holds later changes and not the starting
        // state. A second makeStore() does not clear it.
        QObject::connect(store.get(), &PlexStore::authStateChanged, store.get(),
                         [this] { states << store->authState(); });
    }
    // Signed in earlier: a saved server and a stored token.
    void saveSignIn(const QString &serverURI, const QString &token = u"tok-1"_s) {
        // Call this before makeStore(): the store takes its starting state from the saved server
        // and token.
        defaults->setData(u"plexServer"_s, encode(PlexServer{u"Den"_s, serverURI}));
        ASSERT_TRUE(runTask(secrets->write(u"plexToken"_s, token)));
    }
    std::optional<QString> storedToken() {
        // A separate SecretStore on the same folder reads what was really written there, not what
        // `secrets` or the store holds in memory.
        return runTask(SecretStore(SecretStore::Backend::File, xdg.configHome()).read(u"plexToken"_s));
    }
    // Waits until the poll task sleeps again after `polls` polls of PIN `id`.
    bool waitForPolls(PlexFixture &account, int id, int polls) {
        // The clock first: asking the fixture for its log is a request of its own.
        return waitUntil([&] {
            // Both counts matter. After an advance the request is on its way and nothing sleeps;
            // once it is answered the poll sleeps again. Advancing in between would pass the time
            // before the next sleep began, and that poll would come 2 s late.
            return clock.pendingCount() == 1 &&
                   account.requestsTo(u"/api/v2/pins/"_s + QString::number(id)).size() == polls;
        });
    }

    TempXdgDirs xdg;
    // Time stands still until a test calls advance(), so polls and expiries come at exact moments.
    FakeClock clock;
    HttpClient http;
    std::unique_ptr<KeyValueFile> defaults;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<FakeHttpClient> fakeAccount, fakeMedia;
    std::unique_ptr<PlexAPI> api;
    std::unique_ptr<PlexStore> store;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QList<QUrl> opened;
    QList<AuthState> states;
};

// MARK: Start-up

TEST_F(PlexStoreTest, FirstStartMakesAClientIdentifierThatLaterStartsKeep) {
    // The API needs an address to be built, but this test asks it for nothing.
    useServers(u"http://localhost:9"_s);
    makeStore();
    const QString id = store->clientID();
    // For example hbf-ios-0a1b2c3d-4e5: a fixed prefix, eight lowercase hex digits, then three
    // more.
    EXPECT_TRUE(QRegularExpression(u"^hbf-ios-[0-9a-f]{8}-[0-9a-f]{3}$"_s).match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(defaults->value(u"plexClientID"_s), Json(id.toStdString()));
    EXPECT_FALSE(store->enabled());
    EXPECT_EQ(store->authState(), AuthState::NotConnected);
    EXPECT_FALSE(store->hasServer());

    // Destroyed explicitly, since makeStore() builds the new store before its assignment drops the
    // old one, and the two would share the settings for a moment.
    store.reset();
    makeStore();
    EXPECT_EQ(store->clientID(), id);
}

TEST_F(PlexStoreTest, SavedStateDecidesTheStartingSignInState) {
    const QByteArray server = encode(PlexServer{u"Den"_s, u"http://127.0.0.1:9"_s});
    // Connected takes both a readable server and a token. One without the other is still kept: the
    // server in the second row counts as saved, and the token beside broken server bytes is read.
    // In the legacy row the defaults win over the secret store, "tok-legacy" over "old".
    const struct {
        const char *what;
        std::optional<QByteArray> serverBytes;
        std::optional<QString> secret;
        std::optional<QString> legacyToken;
        AuthState state;
        bool hasServer;
        std::optional<QString> token;
    } cases[] = {
        {"server and token", server, u"tok-1"_s, std::nullopt, AuthState::Connected, true, u"tok-1"_s},
        {"server without a token", server, std::nullopt, std::nullopt, AuthState::NotConnected, true,
         std::nullopt},
        {"server that is not JSON", QByteArray("{name"), u"tok-1"_s, std::nullopt, AuthState::NotConnected,
         false, u"tok-1"_s},
        {"server missing its uri", QByteArray(R"({"name":"Den"})"), u"tok-1"_s, std::nullopt,
         AuthState::NotConnected, false, u"tok-1"_s},
        {"token of older data in the defaults", server, u"old"_s, u"tok-legacy"_s, AuthState::Connected, true,
         u"tok-legacy"_s},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, AuthState::NotConnected, false, std::nullopt},
    };
    useServers(u"http://localhost:9"_s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one settings file and one secret store, so what the previous case left
        // is cleared first.
        for (const QString &key : defaults->keys())
            defaults->remove(key);
        ASSERT_TRUE(runTask(secrets->remove(u"plexToken"_s)));
        if (c.serverBytes) defaults->setData(u"plexServer"_s, *c.serverBytes);
        if (c.secret) {
            ASSERT_TRUE(runTask(secrets->write(u"plexToken"_s, *c.secret)));
        }
        if (c.legacyToken) defaults->setValue(u"plexToken"_s, c.legacyToken->toStdString());

        makeStore();
        // The token may arrive after construction, so it is waited for; the state is checked after
        // that because it depends on the token.
        ASSERT_TRUE(waitUntil([&] { return store->token() == c.token; }));
        EXPECT_EQ(store->authState(), c.state);
        EXPECT_EQ(store->hasServer(), c.hasServer);
        EXPECT_EQ(defaults->data(u"plexServer"_s), c.serverBytes) << "saved bytes are never dropped at start";
        if (c.legacyToken) {
            // The old token moves: it replaces "old" in the secret store and its key leaves the
            // settings, so the next start finds it in one place.
            EXPECT_TRUE(waitUntil([&] { return storedToken() == c.legacyToken; }));
            EXPECT_FALSE(defaults->contains(u"plexToken"_s));
        }
        store.reset();
    }
}

TEST_F(PlexStoreTest, EnabledIsStoredOnEveryWriteButAnnouncedOnlyOnChange) {
    useServers(u"http://localhost:9"_s);
    makeStore();
    int changes = 0;
    QObject::connect(store.get(), &PlexStore::enabledChanged, store.get(), [&] { ++changes; });
    // A fresh store is already off. Setting false again still saves the value, but sends no
    // signal.
    store->setEnabled(false);
    EXPECT_EQ(defaults->value(u"plexEnabled"_s), Json(false));
    EXPECT_EQ(changes, 0);
    store->setEnabled(true);
    EXPECT_EQ(changes, 1);
    store.reset();
    makeStore();
    EXPECT_TRUE(store->enabled());
}

// MARK: Sign-in

TEST_F(PlexStoreTest, PinSignInPollsUntilTheTokenThenFindsTheServerAndLoadsHome) {
    PlexFixture media(mediaRoutes());
    ASSERT_TRUE(media.start());
    // A list under a route is answered one entry per request, in order. The first poll gets no
    // authToken and the second a null one; both mean not confirmed yet, and the third ends the
    // poll.
    PlexFixture account(Json{
        {"/api/v2/pins?strong=true", PlexFixture::answer(Json{{"id", 4242}, {"code", "PLXCODE1"}}, 201)},
        {"/api/v2/pins/4242",
         Json::array({PlexFixture::answer(Json::object()), PlexFixture::answer(Json{{"authToken", nullptr}}),
                      PlexFixture::answer(Json{{"authToken", "tok-123"}})})},
        {"/api/v2/resources", PlexFixture::answer(resources(u"Den"_s, media.base()))},
    });
    ASSERT_TRUE(account.start());
    useServers(account.localhostBase());
    makeStore();
    int storedChanges = 0;
    QObject::connect(store.get(), &PlexStore::storedTokenChanged, store.get(), [&] { ++storedChanges; });

    store->signIn();
    // This state is set before signIn() returns, while the PIN is still to come.
    EXPECT_EQ(store->authState(), AuthState::Connecting);
    ASSERT_TRUE(waitUntil([&] { return store->authState() == AuthState::WaitingForBrowser; }));
    EXPECT_EQ(store->pinCode(), u"PLXCODE1"_s);
    ASSERT_EQ(opened.size(), 1);
    // The client id and the code sit behind the #, a part of the address that a browser does not
    // send to the web server. The brackets of context[device][product] are percent-encoded.
    EXPECT_EQ(opened[0].toString(), kWebBase + u"/auth#?clientID="_s + store->clientID() +
                                        u"&code=PLXCODE1&context%5Bdevice%5D%5Bproduct%5D=Marlune"_s);

    for (int poll = 1; poll <= 3; ++poll) {
        // Round n waits until n - 1 polls are done and the next one is asleep, then lets its 2 s
        // pass. In round 1 that means no request yet, so signing in does not poll at once.
        ASSERT_TRUE(waitForPolls(account, 4242, poll - 1)) << "no poll before its 2 s are up";
        clock.advance(2s);
    }
    // The last advance fetches the token. Finding the server and loading the home level then
    // follow with no more time on the clock, so the elapsed time stays at 3 * 2 s.
    ASSERT_TRUE(waitUntil([&] { return store->levelKind() == LevelKind::Home; }));
    EXPECT_EQ(clock.elapsed(), 6s) << "three polls, two seconds apart";
    EXPECT_EQ(states, (QList<AuthState>{AuthState::Connecting, AuthState::WaitingForBrowser,
                                        AuthState::Discovering, AuthState::Connected}));
    EXPECT_EQ(store->pinCode(), QString());
    // Token and server are checked both in the store and as saved, since values held just in
    // memory would be lost at the next start.
    EXPECT_EQ(store->token(), u"tok-123"_s);
    EXPECT_EQ(storedToken(), u"tok-123"_s);
    EXPECT_EQ(storedChanges, 1) << "the error log's secret list is told once the token is stored";
    EXPECT_EQ(store->serverName(), u"Den"_s);
    EXPECT_EQ(store->serverUri(), media.base());
    EXPECT_EQ(
        decode<PlexServer>(defaults->data(u"plexServer"_s).value_or(QByteArray())).value_or(PlexServer{}).uri,
        media.base());
    EXPECT_EQ(store->levelTitle(), u"Den"_s);
    EXPECT_EQ(titles(*store), (QStringList{u"Music"_s, u"Live Recordings"_s}));
    EXPECT_FALSE(store->isLoading());
    // PIN requests come before there is a token to send.
    for (const PlexRequest &r : account.requestsTo(u"/api/v2/pins"_s))
        EXPECT_FALSE(r.hasHeader(u"x-plex-token"_s)) << r.path.toStdString();
}

TEST_F(PlexStoreTest, SignInFailuresSayWhatWentWrong) {
    RefusedPort refused;
    // Serves the third case: the PIN and its token come through, but the account lists no server,
    // so the failure comes at the discovery step.
    PlexFixture account(
        Json{{"/api/v2/pins?strong=true", PlexFixture::answer(Json{{"id", 5}, {"code", "C"}})},
             {"/api/v2/pins/5", PlexFixture::answer(Json{{"authToken", "tok-5"}})},
             {"/api/v2/resources", PlexFixture::answer(Json::array())}});
    ASSERT_TRUE(account.start());
    // The same text about the provider gets a different lead for the step that failed, creating
    // the PIN or finding the server. An empty account address has a message of its own.
    const struct {
        QString accountBase;
        QString message;
    } cases[] = {
        {refused.base(), u"Could not start auth: "_s + kUnreachable},
        {QString(), u"Plex sign-in is not available in this build."_s},
        {account.localhostBase(), u"Server not found: "_s + kUnreachable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.accountBase.toStdString());
        useServers(c.accountBase);
        makeStore();
        store->signIn();
        // The first two cases go straight to Error, so waiting for WaitingForBrowser alone would
        // time out. The third stops at the browser until its 2 s have passed.
        ASSERT_TRUE(waitUntil([&] {
            return store->authState() == AuthState::WaitingForBrowser ||
                   store->authState() == AuthState::Error;
        }));
        if (store->authState() == AuthState::WaitingForBrowser) clock.advance(2s); // the poll finds the token
        ASSERT_TRUE(waitUntil([&] { return store->authState() == AuthState::Error; }));
        EXPECT_EQ(store->authMessage(), c.message);
        store.reset();
    }
    EXPECT_EQ(storedToken(), u"tok-5"_s) << "a token whose server was not found stays stored";
}

TEST_F(PlexStoreTest, ThePollEndsWhenThePinExpires) {
    PlexFixture account(Json{
        {"/api/v2/pins?strong=true",
         Json::array({PlexFixture::answer(Json{{"id", 1}, {"code", "A"}, {"expiresIn", 5}}),
                      PlexFixture::answer(Json{{"id", 2}, {"code", "B"}})})},
        {"/api/v2/pins/1", PlexFixture::answer(Json::object())},
        {"/api/v2/pins/2", PlexFixture::answer(Json::object())},
    });
    ASSERT_TRUE(account.start());
    useServers(account.localhostBase());
    // The service's lifetime (5 s) for the first PIN, the store's own (7 s here) for the second.
    makeStore(7s);
    for (const int id : {1, 2}) {
        SCOPED_TRACE(id);
        // The second round signs in from the Error state in which the first one ended.
        store->signIn();
        ASSERT_TRUE(waitUntil([&] { return store->authState() == AuthState::WaitingForBrowser; }));
        int polls = 0;
        // For PIN 1 the advances to 2 s and 4 s are counted, and the one to 6 s passes the 5 s
        // limit: two polls. For PIN 2, 2, 4 and 6 s are counted and 8 s passes 7 s: three. The
        // count relies on the state turning to Error before advance() returns.
        while (store->authState() == AuthState::WaitingForBrowser) {
            ASSERT_TRUE(waitForPolls(account, id, polls));
            clock.advance(2s);
            if (store->authState() == AuthState::WaitingForBrowser) ++polls;
        }
        EXPECT_EQ(polls, id == 1 ? 2 : 3) << "polls at 2 s, 4 s (and 6 s), then the PIN has expired";
        EXPECT_EQ(store->authState(), AuthState::Error);
        EXPECT_EQ(store->authMessage(),
                  u"Sign-in expired: the code was not confirmed in time.\nSign in again for a new code."_s);
        EXPECT_EQ(store->pinCode(), QString());
        // Ten seconds leave room for five more polls, so a poll still running would show in the
        // counts below.
        clock.advance(10s);
        EXPECT_EQ(clock.pendingCount(), 0) << "nothing polls any more";
        EXPECT_EQ(account.requestsTo(u"/api/v2/pins/"_s + QString::number(id)).size(), polls);
    }
}

TEST_F(PlexStoreTest, SignOutAndANewSignInStopTheRunningPoll) {
    PlexFixture account(Json{
        {"/api/v2/pins?strong=true", Json::array({PlexFixture::answer(Json{{"id", 1}, {"code", "A"}}),
                                                  PlexFixture::answer(Json{{"id", 2}, {"code", "B"}})})},
        {"/api/v2/pins/1", PlexFixture::answer(Json::object())},
        {"/api/v2/pins/2", PlexFixture::answer(Json::object())},
    });
    ASSERT_TRUE(account.start());
    useServers(account.localhostBase());
    makeStore();

    store->signIn();
    ASSERT_TRUE(waitUntil([&] { return store->pinCode() == u"A"_s; }));
    clock.advance(2s);
    ASSERT_TRUE(waitForPolls(account, 1, 1));
    store->signIn(); // replaces the poll of PIN 1
    ASSERT_TRUE(waitUntil([&] { return store->pinCode() == u"B"_s; }));
    clock.advance(2s);
    // waitForPolls() wants exactly one sleeper. Had the poll of PIN 1 gone on, there would be two
    // and this would time out.
    ASSERT_TRUE(waitForPolls(account, 2, 1));

    store->signOut();
    EXPECT_EQ(store->authState(), AuthState::NotConnected);
    EXPECT_EQ(store->pinCode(), QString());
    clock.advance(10s);
    // Signing out ends the sleep itself, so nothing is left to wake up and find that it is no
    // longer wanted.
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(account.requestsTo(u"/api/v2/pins/1"_s).size(), 1);
    EXPECT_EQ(account.requestsTo(u"/api/v2/pins/2"_s).size(), 1);
    EXPECT_EQ(store->authState(), AuthState::NotConnected);
}

TEST_F(PlexStoreTest, SignOutWhileATokenIsOnItsWaySignsNobodyIn) {
    // With fakes a request stays open until the test answers it, so a sign-out can be placed at an
    // exact point between question and answer. The checks without waits rely on respond() and
    // advance() running the store's next step before they return.
    useFakes();
    makeStore();
    const auto answer = [](const Json &body) { return HttpResponse{200, {}, json::dump(body)}; };
    // Leaves one poll request in flight. It must start with no request open, since it answers
    // index 0 and takes that to be the PIN's creation.
    const auto startPoll = [&] {
        store->signIn();
        ASSERT_EQ(fakeAccount->pendingCount(), 1);
        fakeAccount->respond(0, answer(Json{{"id", 9}, {"code", "Q"}}));
        clock.advance(2s);
        ASSERT_EQ(fakeAccount->pendingCount(), 1);
        EXPECT_EQ(fakeAccount->pending(0).url.path(), u"/api/v2/pins/9"_s);
    };

    // Replaced, then signed out, while the PIN is being created.
    store->signIn();
    // One sign-in may run at a time: two PINs would mean two codes and two browser pages.
    store->signIn();
    ASSERT_EQ(fakeAccount->pendingCount(), 1) << "the first PIN request is stopped";
    store->signOut();
    EXPECT_EQ(fakeAccount->pendingCount(), 0);
    EXPECT_EQ(opened.size(), 0);

    // Signed out while the poll that would carry the token is in flight.
    startPoll();
    store->signOut();
    EXPECT_EQ(fakeAccount->pendingCount(), 0) << "the poll request is stopped";

    // Signed out while the server is being looked for with a token that has arrived.
    startPoll();
    // The token is stored on arrival, before a server is known, so the sign-out below has
    // something saved to undo.
    fakeAccount->respond(0, answer(Json{{"authToken", "tok-late"}}));
    EXPECT_EQ(store->authState(), AuthState::Discovering);
    ASSERT_EQ(fakeAccount->pendingCount(), 1);
    store->signOut();
    EXPECT_EQ(fakeAccount->pendingCount(), 0) << "the resources request is stopped";

    // Gives a timer that survived a sign-out the chance to fire before the final checks.
    clock.advance(10s);
    EXPECT_EQ(store->authState(), AuthState::NotConnected);
    // `states` has been collecting since makeStore(), so this covers the three sign-outs above.
    EXPECT_FALSE(states.contains(AuthState::Error)) << "stopped work reports no failure";
    EXPECT_EQ(store->token(), std::nullopt);
    EXPECT_FALSE(store->hasServer());
    EXPECT_EQ(fakeMedia->sent().size(), 0);
    // The secret may be removed after signOut() has returned, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return !storedToken(); })) << "the token stored on arrival is gone again";
}

// MARK: Browsing

TEST_F(PlexStoreTest, LevelsOpenOnTopOfEachOtherAndGoBackInOrder) {
    PlexFixture media(mediaRoutes());
    ASSERT_TRUE(media.start());
    saveSignIn(media.base());
    // Browsing does not need the account service as long as the saved server answers.
    useServers(u"http://localhost:9"_s);
    makeStore();
    // loadIfNeeded() does nothing while Plex is switched off.
    store->setEnabled(true);
    store->loadIfNeeded();
    EXPECT_TRUE(store->isLoading());
    ASSERT_TRUE(waitUntil([&] { return store->levelKind() == LevelKind::Home; }));
    EXPECT_FALSE(store->canGoBack());

    store->openRow(0); // the "Music" library
    ASSERT_TRUE(waitUntil([&] { return store->levelKind() == LevelKind::Albums && !store->isLoading(); }));
    EXPECT_EQ(store->levelTitle(), u"Music"_s);
    EXPECT_EQ(titles(*store),
              (QStringList{u"Blue Hours"_s, u"Untitled Tapes"_s, u"Loose Ends"_s, u"Side B"_s}));
    const QModelIndex first = store->levelRows()->index(0);
    EXPECT_EQ(first.data(PlexLevelModel::SubtitleRole).toString(), u"The Quiet Ones \u00B7 1999"_s);
    EXPECT_EQ(first.data(PlexLevelModel::ThumbURLRole).toUrl(),
              QUrl(media.base() + u"/library/metadata/201/thumb/1700000000?X-Plex-Token=tok-1"_s));

    store->openRow(0); // the album "Blue Hours"
    ASSERT_TRUE(waitUntil([&] { return store->levelKind() == LevelKind::Tracks && !store->isLoading(); }));
    EXPECT_EQ(store->levelTitle(), u"Blue Hours"_s);
    EXPECT_EQ(titles(*store), (QStringList{u"Morning"_s, u"Noon"_s, u"Bare"_s}));
    // The stack counts the levels above Home: albums and tracks make 2.
    EXPECT_EQ(store->browseStack().size(), 2);
    EXPECT_EQ(store->trackAt(1)->partKey, u"/library/parts/102/file.flac"_s);
    const auto track = [&](int row, int role) { return store->levelRows()->index(row).data(role); };
    EXPECT_EQ(track(0, PlexLevelModel::ArtistRole).toString(), u"The Quiet Ones"_s);
    EXPECT_EQ(track(0, PlexLevelModel::TrackNumberRole).toInt(), 1);
    // The model gives seconds with their fraction; cutting them to 4:05 is left to the row text.
    EXPECT_EQ(track(1, PlexLevelModel::DurationRole).toDouble(), 245.901);
    // A missing number or duration is an invalid QVariant rather than 0, which would read as a
    // real value.
    EXPECT_FALSE(track(2, PlexLevelModel::TrackNumberRole).isValid());
    EXPECT_FALSE(track(2, PlexLevelModel::DurationRole).isValid());
    store->openRow(0); // a track plays through the window, it opens nothing
    EXPECT_FALSE(store->isLoading());

    store->goBack();
    EXPECT_EQ(store->levelKind(), LevelKind::Albums);
    store->goBack();
    EXPECT_EQ(store->levelKind(), LevelKind::Home);
    // One step more than there are levels: going back from Home changes nothing.
    store->goBack();
    EXPECT_EQ(store->levelKind(), LevelKind::Home);
    EXPECT_FALSE(store->canGoBack());

    store->openPlaylists();
    ASSERT_TRUE(waitUntil([&] { return store->levelKind() == LevelKind::Playlists && !store->isLoading(); }));
    EXPECT_EQ(store->levelTitle(), u"Playlists"_s);
    // The kind of level decides what openRow() asks for: an album row leads to
    // /library/metadata/201/children, a playlist row to /playlists/302/items. Both give a Tracks
    // level.
    store->openRow(1); // "Road Trip": its items, not an album's children
    ASSERT_TRUE(waitUntil([&] { return store->levelKind() == LevelKind::Tracks && !store->isLoading(); }));
    EXPECT_EQ(titles(*store), (QStringList{u"Morning"_s, u"Elsewhere"_s}));

    QStringList paths;
    for (const PlexRequest &r : media.requests()) {
        paths << r.path;
        EXPECT_EQ(r.headers.value(u"x-plex-token"_s), u"tok-1"_s) << r.path.toStdString();
    }
    // The exact list also shows what sent nothing: the track tap and the steps back.
    EXPECT_EQ(paths, (QStringList{u"/library/sections"_s, u"/library/sections/1/all?type=9"_s,
                                  u"/library/metadata/201/children"_s, u"/playlists?playlistType=audio"_s,
                                  u"/playlists/302/items"_s}));
}

TEST_F(PlexStoreTest, AFailedHomeLoadLooksForTheServerOnce) {
    // Three servers on one fixture, told apart by the path of their base URI.
    Json routes{{"/down/library/sections", PlexFixture::answer(Json::object(), 500)},
                {"/rejecting/library/sections", PlexFixture::answer(Json::object(), 401)}};
    // Kept in a variable because items() refers to the object it is called on, and a temporary
    // could be gone before the loop runs.
    const Json media = mediaRoutes();
    // The working library is served again under a prefix, for example as /moved/library/sections.
    for (const auto &[path, answer] : media.items())
        routes["/moved" + path] = answer;
    PlexFixture servers(routes);
    ASSERT_TRUE(servers.start());
    const QString down = servers.base() + u"/down"_s, moved = servers.base() + u"/moved"_s,
                  rejecting = servers.base() + u"/rejecting"_s;

    const struct {
        const char *what;
        QString saved;  // where the server was
        QString listed; // where the account lists it now
    } cases[] = {
        {"same address, still down", down, down},
        {"moved to an address that answers", down, moved},
        {"token rejected", rejecting, rejecting},
    };
    // Each case looks for the server once, so the answers are queued in the order of the cases. A
    // second lookup would take the next case's address and break the count below.
    Json listings = Json::array();
    for (const auto &c : cases)
        listings.push_back(PlexFixture::answer(resources(u"Attic"_s, c.listed)));
    PlexFixture account(Json{{"/api/v2/resources", listings}});
    ASSERT_TRUE(account.start());
    int discoveries = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Writes over the address the previous case left, which for the third case is the one
        // under /moved.
        saveSignIn(c.saved);
        useServers(account.localhostBase());
        makeStore();
        // loadHome() sends nothing while there is no token, so the token has to be there first.
        ASSERT_TRUE(waitUntil([&] { return store->token().has_value(); }));
        // The fixture's log runs on across the cases, so the new request is measured against this
        // count.
        const qsizetype downBefore = servers.requestsTo(u"/down/library/sections"_s).size();
        // In the first case the server answers 500 and is listed at the same address, so the load
        // gives up without asking again. In the second the account lists /moved and the load goes
        // on there. In the third the server answers 401 and has not moved, so the store signs out.
        runTask(store->loadHome());
        EXPECT_FALSE(store->isLoading());
        EXPECT_EQ(account.requestsTo(u"/api/v2/resources"_s).size(), ++discoveries);
        if (c.saved == down) {
            EXPECT_EQ(servers.requestsTo(u"/down/library/sections"_s).size(), downBefore + 1)
                << "never asked twice";
        }
        if (c.listed == rejecting) {
            EXPECT_EQ(store->authState(), AuthState::NotConnected);
            EXPECT_FALSE(store->hasServer());
            EXPECT_FALSE(store->hasBrowseError()) << "a sign-out, not an error";
            EXPECT_EQ(store->levelKind(), LevelKind::None);
            // The saved server goes together with the token, so the next start does not come up
            // half signed in.
            EXPECT_FALSE(defaults->contains(u"plexServer"_s));
            EXPECT_TRUE(waitUntil([&] { return !storedToken(); }));
        } else if (c.listed == moved) {
            // The new address is saved, so the next start goes there directly. The title changes
            // from the saved "Den" to the listed "Attic".
            EXPECT_EQ(store->serverUri(), moved);
            EXPECT_EQ(decode<PlexServer>(*defaults->data(u"plexServer"_s))->uri, moved);
            EXPECT_EQ(store->levelTitle(), u"Attic"_s);
            EXPECT_FALSE(store->hasBrowseError());
        } else {
            EXPECT_EQ(store->browseError(), kBrowseError);
            // A server that is down keeps its saved address, so a later load can try it again.
            EXPECT_EQ(store->serverUri(), down);
            EXPECT_EQ(store->levelKind(), LevelKind::None);
        }
        store.reset();
    }
}

TEST_F(PlexStoreTest, ALevelRejectingTheTokenSignsOut) {
    Json routes = mediaRoutes();
    // The libraries still load with this token, so the rejection first shows in an opened level.
    routes["/library/sections/1/all?type=9"] = PlexFixture::answer(Json::object(), 401);
    PlexFixture media(routes);
    ASSERT_TRUE(media.start());
    saveSignIn(media.base());
    useServers(u"http://localhost:9"_s);
    makeStore();
    runTask(store->loadHome());
    ASSERT_EQ(store->levelKind(), LevelKind::Home);
    store->openRow(0);
    ASSERT_TRUE(waitUntil([&] { return store->authState() == AuthState::NotConnected; }));
    EXPECT_EQ(store->levelKind(), LevelKind::None);
    EXPECT_FALSE(store->isLoading());
    EXPECT_FALSE(store->hasBrowseError());
}

TEST_F(PlexStoreTest, WorkStoppedBySignOutOrANewerLoadPublishesNothing) {
    useFakes();
    saveSignIn(u"http://127.0.0.1:7"_s);
    makeStore();
    const auto reply = [](const QString &file) {
        return HttpResponse{200, {}, json::dump(PlexFixture::file(file))};
    };
    store->setEnabled(true);
    store->loadIfNeeded();
    // The one open request means that the first was stopped. Being stopped must not count as a
    // failed home load, which would start a search for the server.
    store->reloadHome(); // replaces the first home load
    ASSERT_EQ(fakeMedia->pendingCount(), 1);
    EXPECT_EQ(fakeAccount->sent().size(), 0) << "a replaced home load does not go looking for the server";
    fakeMedia->respond(0, reply(u"sections.json"_s));
    ASSERT_EQ(store->levelKind(), LevelKind::Home);

    // A newer open replaces one in flight: only the newer one lands, pushed onto the home level.
    store->openRow(0);
    store->openPlaylists();
    ASSERT_EQ(fakeMedia->pendingCount(), 1) << "the older request is stopped";
    EXPECT_EQ(fakeMedia->pending(0).url.path(), u"/playlists"_s);
    fakeMedia->respond(0, reply(u"playlists.json"_s));
    EXPECT_EQ(store->levelKind(), LevelKind::Playlists);
    // Size 1 means the playlists lie directly on Home; the replaced library open left no level
    // behind.
    EXPECT_EQ(store->browseStack().size(), 1);
    EXPECT_FALSE(store->isLoading());

    // Going back leaves the level an open in flight was started from.
    store->openRow(0);
    EXPECT_TRUE(store->isLoading());
    // One call does two things: it stops the open request and drops the playlists level.
    store->goBack();
    EXPECT_EQ(fakeMedia->pendingCount(), 0);
    EXPECT_FALSE(store->isLoading());
    EXPECT_FALSE(store->hasBrowseError()) << "a stopped load is no failure";
    EXPECT_EQ(store->levelKind(), LevelKind::Home);

    // Sign-out during a load.
    store->openRow(0);
    ASSERT_EQ(fakeMedia->pendingCount(), 1);
    store->signOut();
    EXPECT_EQ(fakeMedia->pendingCount(), 0);
    EXPECT_FALSE(store->isLoading());
    EXPECT_EQ(store->levelKind(), LevelKind::None);
    EXPECT_FALSE(store->hasBrowseError());

    // Signed out, nothing opens or loads.
    const qsizetype sent = fakeMedia->sent().size();
    store->openPlaylists();
    store->loadIfNeeded();
    // The task ends by itself here. Had it sent a request, runTask() would wait for an answer that
    // nobody gives.
    runTask(store->loadHome());
    EXPECT_EQ(fakeMedia->sent().size(), sent);
    EXPECT_FALSE(store->isLoading());
}

TEST_F(PlexStoreTest, LoadIfNeededLoadsOnlyWhenOnSignedInAndEmpty) {
    useFakes();
    // The first three rows each miss one condition that the fourth meets: switched on, a token,
    // and no level shown.
    const struct {
        const char *what;
        bool enabled;
        bool token;
        bool levelShown;
        int requests;
    } cases[] = {
        {"switched off", false, true, false, 0},
        {"no token", true, false, false, 0},
        {"a level is shown", true, true, true, 0},
        {"on, signed in, nothing shown", true, true, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The server is saved in each case, so it is not what makes the difference.
        defaults->setData(u"plexServer"_s, encode(PlexServer{u"Den"_s, u"http://127.0.0.1:7"_s}));
        if (c.token)
            ASSERT_TRUE(runTask(secrets->write(u"plexToken"_s, u"tok"_s)));
        else
            ASSERT_TRUE(runTask(secrets->remove(u"plexToken"_s)));
        makeStore();
        store->setEnabled(c.enabled);
        if (c.levelShown) {
            // The task is held instead of passed to runTask(), which would wait for the answer
            // that the next lines give.
            auto load = store->loadHome();
            ASSERT_EQ(fakeMedia->pendingCount(), 1);
            fakeMedia->respond(0, HttpResponse{200, {}, json::dump(PlexFixture::file(u"sections.json"_s))});
            ASSERT_EQ(store->levelKind(), LevelKind::Home);
        }
        // Counted from here, so the home load that brings up the level in the third case is left
        // out.
        const qsizetype before = fakeMedia->sent().size();
        store->loadIfNeeded();
        EXPECT_EQ(fakeMedia->sent().size() - before, c.requests);
        // Ends a request that the case left open, so the pending count starts from 0 in the next
        // one.
        fakeMedia->abortAll();
        store.reset();
    }
}
