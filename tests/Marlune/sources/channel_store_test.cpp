// ChannelStore against the fixture provider: request lines, the six-hour cache, failures as user
// texts and error-log lines, playlist sources, superseded loads and the guide preload.
#include "Marlune/sources/ChannelStore.h"

#include "Marlune/sources/Playlist.h"
#include "Marlune/sources/ProviderClient.h"
#include "SourcesFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kUA = QString::fromLatin1(provider::kUserAgent);

// Joining the names with "|" lets one comparison check the number, the order and the spelling of
// the channels, and a failure prints the whole list.
QString names(const QList<Channel> &channels) {
    QStringList out;
    for (const Channel &c : channels)
        out.append(c.name);
    return out.join(u'|');
}

// Ids count up from firstId and names from zero: streamsOf(9, 900) gives 900 to 908, named S0 to
// S8. Ids are JSON numbers here, while the tests look them up later as strings.
Doc streamsOf(int count, int firstId) {
    Doc list = Doc::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"stream_id", firstId + i}, {"name", "S" + std::to_string(i)}});
    return list;
}

} // namespace

class ChannelStoreTest : public SourcesFixture {
protected:
    // Stores made in one test share the fixture's settings, defaults and clock, so a second store
    // finds what the first one cached, as after a restart.
    std::unique_ptr<ChannelStore> makeStore() {
        return std::make_unique<ChannelStore>(*settings, *http, *defaults, clock);
    }
    // Runs load() and lets any guide preload finish its batches.
    void loadAndSettle(ChannelStore &store) {
        // The pause between guide batches ends only when the test clock moves, so every poll
        // advances it by one full pause. A plain runTask() is enough when all guides fit in one
        // batch, because no pause follows the last batch. A failed ASSERT here ends only this
        // helper, not the test that called it.
        auto task = store.load();
        ASSERT_TRUE(waitUntil([&] {
            clock.advance(400ms);
            return task.isReady();
        }));
    }
};

TEST_F(ChannelStoreTest, LoadsTheSatelliteCategoriesWithExactRequests) {
    useProvider();
    auto store = makeStore();
    // The spy must exist before load() is called, or the change to "loading" would be missed.
    QSignalSpy loading(store.get(), &ChannelStore::isLoadingChanged);
    runTask(store->load());

    // "SiriusXM | Hits" and "Sirius Talk" are satellite categories; Music Choice and Sports are not.
    const auto seen = requests();
    // Guide requests follow the three checked below, so the total is only bounded from below. The
    // ASSERT also guards the indexing.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, u"/player_api.php?username=user&password=pass&action=get_live_categories"_s);
    // The streams are asked for one category after the other, in the order of the category list:
    // id 1, then id 4.
    EXPECT_EQ(seen[1].target,
              u"/player_api.php?username=user&password=pass&action=get_live_streams&category_id=1"_s);
    EXPECT_EQ(seen[2].target,
              u"/player_api.php?username=user&password=pass&action=get_live_streams&category_id=4"_s);
    // This covers the guide requests too, not only the three compared above.
    for (const auto &r : seen)
        EXPECT_EQ(r.header("User-Agent"), kUA) << r.target.toStdString();

    const QList<Channel> &channels = store->channels();
    ASSERT_EQ(channels.size(), 4);
    EXPECT_EQ(names(channels), u"SiriusXM Hits 1|Pop2K Radio: Live|Howard 100|SiriusXM Hits 1 (again)"_s);
    EXPECT_EQ(channels[0], (Channel{u"101"_s, u"SiriusXM Hits 1"_s, u"http://logos.test/101.png"_s,
                                    u"SiriusXM | Hits"_s, base(u"/live/user/pass/101.m3u8"_s)}));
    EXPECT_EQ(channels[1].logo, QString());
    EXPECT_EQ(channels[3].id, u"101"_s); // listed in two kept categories: kept twice
    EXPECT_EQ(channels[3].catName, u"Sirius Talk"_s);
    EXPECT_FALSE(store->hasError());
    EXPECT_FALSE(store->isLoading());
    // At least one change to true and one back to false.
    EXPECT_GE(loading.count(), 2);

    // The list is cached in its own file with the time and the server URL as stored.
    const auto cached = channelcache::readFile(store->channelCachePath());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->serverUrl, base(u"/"_s));
    // The time stamp comes from the injected clock, which starts at 1,700,000,000, and not from
    // the system time. Other tests write cache entries with this value to make them fresh.
    EXPECT_DOUBLE_EQ(cached->ts, 1'700'000'000.0);
    EXPECT_EQ(cached->channels, channels);
    // The list is written to its file only. The defaults key is still read, as the tests that
    // plant a cache under it show.
    EXPECT_FALSE(defaults->contains(u"channelCache"_s));
}

TEST_F(ChannelStoreTest, LoginIsPercentEncodedInQueriesAndStreamURLs) {
    // "&", "=", "+", "?", "/" and "#" in a login must not change the query or the path.
    useProvider(u"a b&c=d+e?f@g"_s, u"p&ss=w+rd?/#"_s, u"///"_s);
    // The server address ends in "///", yet the targets below start with a single slash, so
    // trailing slashes are dropped before a path is joined on.
    auto store = makeStore();
    runTask(store->load());
    const auto seen = requests();
    ASSERT_FALSE(seen.empty());
    // A space becomes %20 and a real plus sign %2B, so a server that reads "+" as a space still
    // gets the right login.
    EXPECT_EQ(seen[0].target,
              u"/player_api.php?username=a%20b%26c%3Dd%2Be%3Ff%40g&password=p%26ss%3Dw%2Brd%3F%2F%23"
              u"&action=get_live_categories"_s);
    ASSERT_FALSE(store->hasError()) << store->error().toStdString(); // the server read the login back
    ASSERT_FALSE(store->channels().isEmpty());
    // In the stream URL the login forms path segments. The "/" in the password must become %2F and
    // its "?" %3F, or the path would gain a segment or end early.
    EXPECT_EQ(store->channels()[0].url,
              base(u"/live/a%20b%26c%3Dd%2Be%3Ff%40g/p%26ss%3Dw%2Brd%3F%2F%23/101.m3u8"_s));
}

TEST_F(ChannelStoreTest, CategoryIdsFromTheProviderAreOneQueryValue) {
    // An id with "&" and "=" must not end the value or add a parameter of its own.
    useProvider();
    // The streams are filed under the complete id, so the fixture finds "Deep Tracks" only if the
    // whole of "7&action=x" arrives as the one category_id value.
    configure(
        {{"categories", Doc::array({{{"category_id", "7&action=x"}, {"category_name", "SiriusXM Deep"}}})},
         {"streams", {{"7&action=x", Doc::array({{{"stream_id", 701}, {"name", "Deep Tracks"}}})}}}});
    auto store = makeStore();
    runTask(store->load());
    const auto seen = requests();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(
        seen[1].target,
        u"/player_api.php?username=user&password=pass&action=get_live_streams&category_id=7%26action%3Dx"_s);
    EXPECT_EQ(names(store->channels()), u"Deep Tracks"_s);
}

TEST_F(ChannelStoreTest, FreshCacheIsPublishedWithoutRequestsUntilSixHours) {
    useProvider();
    runTask(makeStore()->load());
    const qsizetype afterFirst = targets().size();

    struct Step {
        std::chrono::seconds advance;
        bool fromCache;
    } steps[] = {{21599s, true}, {1s, false}};
    // The advances add up. After the first step the cache is 21,599 s old and still valid; one
    // second more makes it 21,600 s, exactly six hours, and it has expired. This also needs the
    // first step to leave the time stamp alone: a renewed one would be only 1 s old in the second
    // step.
    for (const Step &step : steps) {
        clock.setNow(clock.now().addSecs(step.advance.count()));
        const qsizetype before = targets().size();
        // A new store has no list in memory, so its channels can come only from the cache or the
        // provider.
        auto store = makeStore();
        runTask(store->load());
        EXPECT_EQ(store->channels().size(), 4);
        const QStringList sent = targets().mid(before);
        // Only the categories request tells a fetch from a cache hit, since a load served from the
        // cache may still ask for guides.
        const bool askedCategories = !sent.filter(u"get_live_categories"_s).isEmpty();
        EXPECT_EQ(askedCategories, !step.fromCache) << step.advance.count();
    }
    EXPECT_GT(afterFirst, 0);
}

TEST_F(ChannelStoreTest, CacheOfAnotherServerIsIgnoredAndAnEmptyCacheIsPublished) {
    useProvider();
    // A fresh cache written for another server URL, then one for this server holding no channels.
    defaults->setData(u"channelCache"_s,
                      QByteArray(R"({"ts":1700000000,"serverUrl":"http://other.test","channels":[]})"));
    auto store = makeStore();
    runTask(store->load());
    // The planted cache is fresh but empty, so four channels prove that the differing server URL
    // made the store fetch.
    EXPECT_EQ(store->channels().size(), 4);

    // By now the first load has saved four channels to the cache file. The entry planted here
    // under the defaults key must win over that file for the empty list to appear below.
    defaults->setData(u"channelCache"_s, QByteArray::fromStdString(Doc{
                                             {"ts", 1'700'000'000.0},
                                             {"serverUrl", base(u"/"_s).toStdString()},
                                             {"channels",
                                              Doc::array()}}.dump()));
    const qsizetype before = targets().size();
    auto second = makeStore();
    runTask(second->load());
    EXPECT_TRUE(second->channels().isEmpty());
    // An empty list is a valid cached answer. It causes no fetch, and without channels there are
    // no guides to ask for either.
    EXPECT_EQ(targets().size(), before);
}

TEST_F(ChannelStoreTest, UnreadableCacheIsIgnoredAsAWhole) {
    useProvider();
    const std::string server = base(u"/"_s).toStdString();
    // The unknown "extra" member with its nested values must be skipped, not make the channel
    // unreadable.
    const std::string good =
        R"({"id":"1","name":"N","logo":"","catName":"C","url":"u","extra":[1,{"x":null}]})";
    struct Case {
        std::string cache;
        bool used;
    } cases[] = {
        {R"({"ts":1700000000,"serverUrl":")" + server + R"(","channels":[)" + good + "]}", true},
        {R"({"ts":1700000000,"serverUrl":")" + server + R"(","channels":[)" + good +
             R"(,{"id":"2","name":"N","logo":"","url":"u"}]})",
         false}, // a channel without catName spoils the whole list
        {R"({"ts":1700000000,"serverUrl":")" + server +
             R"(","channels":[{"id":2,"name":"N","logo":"","catName":"C","url":"u"}]})",
         false},
        {R"({"ts":"1700000000","serverUrl":")" + server + R"(","channels":[]})", false},
        {R"({"ts":1700000000,"serverUrl":")" + server + R"("})", false},
        {R"({"ts":1700000000,"serverUrl":")" + server + R"(","channels":[]} trailing)", false},
    };
    // The count tells where the list came from: the cached list would give one channel, the
    // provider gives four. Missing or wrongly typed fields, a missing channel list and text after
    // the closing brace each discard the cache, including any entries that were readable.
    for (const Case &c : cases) {
        defaults->setData(u"channelCache"_s, QByteArray::fromStdString(c.cache));
        auto store = makeStore();
        runTask(store->load());
        EXPECT_EQ(store->channels().size(), c.used ? 1 : 4) << c.cache;
    }
}

TEST_F(ChannelStoreTest, FailuresKeepTheListAndBecomeUserTextsAndLogLines) {
    struct Case {
        // Each configuration breaks the provider in one way. The user text says what to do, while
        // the log line keeps the technical detail, such as the start of the body or the category
        // names found.
        Doc config;
        QString userText;
        QString logStart;
    } cases[] = {
        {{{"mode", "401"}},
         u"Your provider rejected the login.\nCheck your credentials in Settings."_s,
         u"fetchChannels failed: Server returned HTTP 401."_s},
        {{{"mode", "500"}},
         u"Your provider returned an error (HTTP 500).\nPlease try again in a moment."_s,
         u"fetchChannels failed: Server returned HTTP 500. Response: <html>Internal error</html>"_s},
        {{{"mode", "nonjson"}},
         u"Couldn't load channels right now.\nPlease try again in a moment."_s,
         u"fetchChannels failed: Unexpected server response: <html><body>Welcome"_s},
        {{{"categories", Doc::array({{{"category_id", "3"}, {"category_name", "Sports"}},
                                     {{"category_id", 2}, {"category_name", "US: Music Choice"}}})}},
         u"These channels are temporarily unavailable.\nYour provider may be having issues - please try "
         u"again in a "
         u"moment."_s,
         u"fetchChannels failed: No SiriusXM categories found. Available: Sports, US: Music Choice"_s},
        {{{"streamStatus", {{"4", 503}}}},
         u"Your provider returned an error (HTTP 503).\nPlease try again in a moment."_s,
         u"fetchChannels failed: Server returned HTTP 503."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config.dump());
        // The server keeps its configuration between cases. Without the reset, the good load of
        // one case would run into the failure set up by the case before it.
        finish(http->send(HttpRequest{QUrl(base(u"/__reset"_s))}));
        // The log is shared by the whole process, and the check below expects exactly one line per
        // case.
        ErrorLog::shared().clear();
        useProvider();
        auto store = makeStore();
        runTask(store->load()); // a good load first: the failure must keep its channels
        ASSERT_EQ(store->channels().size(), 4);
        // With the fresh cache file still there, the second load would publish it and never reach
        // the failing provider.
        ASSERT_TRUE(QFile::remove(store->channelCachePath()));
        configure(c.config);
        runTask(store->load());
        EXPECT_EQ(store->error(), c.userText);
        // This matters most for the case where only category 4 answers 503. Category 1 still gives
        // its channels, but a partly fetched list must not replace the complete one.
        EXPECT_EQ(store->channels().size(), 4);
        EXPECT_FALSE(store->isLoading());
        const QStringList lines = errorLogLines();
        ASSERT_EQ(lines.size(), 1);
        // Only the start is compared, because some messages go on with more of the server's
        // answer. The part before "|" names the area that logged the line.
        EXPECT_TRUE(lines[0].startsWith(u"channels|"_s + c.logStart)) << lines[0].toStdString();
    }
}

TEST_F(ChannelStoreTest, UnreachableProviderSaysSoAndInvalidURLIsReported) {
    useProvider();
    const int port = server->port();
    auto store = makeStore();
    // The port is closed from here on, so the request fails without any HTTP status and gets its
    // own text instead of one with a number.
    server->stop();
    runTask(store->load());
    EXPECT_EQ(store->error(), u"Can't reach your provider.\nCheck your connection and try again."_s);

    // The same store is used again: load() reads the settings each time, so the new address
    // replaces the earlier error with its own.
    settings->save(AppSettings(u"not a server"_s, u"user"_s, u"pass"_s));
    runTask(store->load());
    EXPECT_EQ(store->error(),
              u"That server URL does not begin with http:// or https://.\nCheck it in Settings."_s);
    EXPECT_GT(port, 0);
}

// An https provider (its certificate trusted here) whose answers are redirects to the plain http
// fixture provider.
class RedirectingProviderTest : public ChannelStoreTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the redirect targets below are built from the
        // address of its plain http server.
        ChannelStoreTest::SetUp();
        ASSERT_TRUE(FixtureServer::makeSelfSignedCertificate(tls_.path()));
        // Without this trust the TLS handshake would fail, and the store would report a connection
        // error before seeing any redirect.
        ASSERT_TRUE(FixtureServer::trustCertificate(tls_.filePath(u"cert.pem"_s)));
        // The Location is an absolute http address, so following it means leaving the encrypted
        // connection.
        const auto to = [&](const QString &path) {
            return Doc{{"status", 302}, {"headers", {{"Location", base(path).toStdString()}}}};
        };
        // The first two routes are asked with a login in the query, the third without one. They
        // redirect alike, so only the login can explain a different outcome.
        const Doc routes{
            {"/player_api.php",
             to(u"/player_api.php?username=user&password=pass&action=get_live_categories"_s)},
            {"/get.php", to(u"/m3u/lf.m3u"_s)},
            {"/list.m3u", to(u"/m3u/lf.m3u"_s)},
        };
        // This server is separate from the fixture's own. targets() lists what reached the plain
        // http server, so an empty list proves that a redirect was not followed.
        secure_ = std::make_unique<FixtureServer>(
            FixtureServer::recordedServerScript(),
            FixtureServer::recordedServerArgs(tls_.path(), QByteArray::fromStdString(routes.dump()))
                << u"--tls"_s << tls_.filePath(u"cert.pem"_s) << tls_.filePath(u"key.pem"_s));
        ASSERT_TRUE(secure_->start());
    }
    QString secure(const QString &path) const {
        // The path is filled in last, so a percent escape inside it is not taken for a place
        // marker. An empty path gives just the server address.
        return u"https://127.0.0.1:%1%2"_s.arg(secure_->port()).arg(path);
    }
    void usePlaylistAt(const QString &url) {
        // User and password stay empty, so a playlist request carries a login only if the URL
        // itself contains one.
        AppSettings s(url, QString(), QString());
        s.primarySourceType = SourceType::m3u;
        settings->save(s);
    }

    // Declared before secure_ and therefore destroyed after it: the server goes away before the
    // directory with its certificate and key.
    QTemporaryDir tls_;
    std::unique_ptr<FixtureServer> secure_;
};

TEST_F(RedirectingProviderTest, ALoginIsNeverFollowedToPlainHttpButAPublicPlaylistIs) {
    const QString refused =
        u"The server redirected to an insecure (http) address.\nYour login was not sent; check the server address."_s;
    settings->save(AppSettings(secure(QString()), u"user"_s, u"pass"_s));
    auto store = makeStore();
    runTask(store->load());
    EXPECT_EQ(store->error(), refused);
    EXPECT_TRUE(store->channels().isEmpty());

    // The settings hold no login now, but the query of the address does, and that must be enough
    // to refuse the redirect.
    usePlaylistAt(secure(u"/get.php?username=user&password=pass&type=m3u_plus"_s));
    runTask(store->reload());
    EXPECT_EQ(store->error(), refused);
    EXPECT_TRUE(targets().isEmpty()) << "nothing reached the plain http address";

    usePlaylistAt(secure(u"/list.m3u"_s));
    runTask(store->reload());
    EXPECT_EQ(names(store->channels()), u"One FM|Caf\u00e9 Deux"_s);
    // One single request: the redirect for the public playlist was followed, and the two refused
    // loads left nothing behind.
    EXPECT_EQ(targets(), QStringList{u"/m3u/lf.m3u"_s});
}

TEST_F(ChannelStoreTest, NothingHappensWithoutAPrimarySource) {
    auto store = makeStore();
    QSignalSpy spy(store.get(), &ChannelStore::isLoadingChanged);
    runTask(store->load());
    // Without a source the load ends before the loading flag changes, so no spinner would flash.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(targets().isEmpty());
}

TEST_F(ChannelStoreTest, PlaylistSourceLoadsWithoutGuide) {
    usePlaylist(u"lf.m3u"_s);
    auto store = makeStore();
    runTask(store->load());
    EXPECT_EQ(names(store->channels()), u"One FM|Caf\u00e9 Deux"_s);
    // A playlist source never starts the guide preload: the status stays empty rather than "done",
    // and the exact request list below holds no guide request.
    EXPECT_EQ(store->epgStatus(), QString());
    EXPECT_EQ(targets(), QStringList{u"/m3u/lf.m3u"_s});

    // A provider-API source whose address names a playlist is read as a playlist too.
    settings->save(AppSettings(base(u"/m3u/lf.m3u"_s), u"user"_s, u"pass"_s));
    runTask(store->reload());
    EXPECT_EQ(store->channels().size(), 2);

    // A missing playlist says so; trying again in a moment would not help.
    usePlaylist(u"status/404"_s);
    runTask(store->reload());
    EXPECT_EQ(store->error(),
              u"No playlist was found at that address (HTTP 404).\nCheck the playlist URL in Settings."_s);
}

TEST_F(ChannelStoreTest, ALaterLoadOfAnotherProviderWinsOverASlowerEarlierOne) {
    // The delay applies to the "/slow/" path only, so the playlist loaded second answers well
    // before the first provider.
    configure({{"pathDelay", {{"/slow/player_api.php", 1.0}}}});
    useProvider(u"user"_s, u"pass"_s, u"/slow/"_s);
    auto store = makeStore();
    auto slow = store->load();
    // Gives the first load a turn of the event loop before the settings change, so that it is
    // under way for the old provider.
    QCoreApplication::processEvents();

    // The user switches to a playlist provider while the first load still waits.
    usePlaylist(u"lf.m3u"_s);
    runTask(store->load());
    EXPECT_EQ(store->channels().size(), 2);
    // The outdated load has to run to its end, since its late answer is what could overwrite the
    // list. Publishing it would replace the playlist's two channels.
    runTask(std::move(slow));
    EXPECT_EQ(names(store->channels()), u"One FM|Caf\u00e9 Deux"_s);
    // Whichever load ends last, the flag must be off once both are done.
    EXPECT_FALSE(store->isLoading());
}

TEST_F(ChannelStoreTest, ReloadDropsBothCachesAndTheListsThenFetches) {
    useProvider();
    auto store = makeStore();
    // The guide has to be stored as well, or the check that reload() removes it would prove
    // nothing.
    loadAndSettle(*store);
    ASSERT_TRUE(QFile::exists(store->channelCachePath()));
    ASSERT_TRUE(defaults->contains(u"epgCache"_s));
    const qsizetype before = targets().size();
    auto task = store->reload(); // suspends in the cache read, then in the categories request
    // No event loop has run since reload() was called, so both lists must be emptied before the
    // task first suspends.
    EXPECT_TRUE(store->channels().isEmpty());
    EXPECT_TRUE(store->epgMap().isEmpty());
    EXPECT_FALSE(store->loadChannelCache()); // waits for the file worker: the file is gone
    // This is reliable only after the call above, which waits until the worker has removed the
    // file.
    EXPECT_FALSE(QFile::exists(store->channelCachePath()));
    EXPECT_FALSE(defaults->contains(u"epgCache"_s));
    runTask(std::move(task));
    EXPECT_EQ(store->channels().size(), 4);
    EXPECT_EQ(targets().mid(before).filter(u"get_live_categories"_s).size(), 1);
}

TEST_F(ChannelStoreTest, GuidePreloadRunsInBatchesOfFourWithPauses) {
    // Nine channels, 900 to 908, make batches of four, four and one. The guide of 902 fails and
    // that of 903 is empty, both within the first batch.
    configure({{"categories", Doc::array({{{"category_id", "9"}, {"category_name", "SiriusXM"}}})},
               {"streams", {{"9", streamsOf(9, 900)}}},
               {"epg", {{"902", "fail"}, {"903", "empty"}}}});
    useProvider();
    auto store = makeStore();
    auto task = store->load();
    auto guideRequests = [&] { return targets().filter(u"get_short_epg"_s); };

    // Each batch ends in the 0.4 s pause; the next batch waits for the clock.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    EXPECT_EQ(guideRequests().size(), 4);
    EXPECT_EQ(store->epgStatus(), u"loading"_s);
    // One millisecond short of the pause. Processing events afterwards gives a batch sent too
    // early the chance to show up in the count.
    clock.advance(399ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(guideRequests().size(), 4);
    clock.advance(1ms);
    // Both conditions are needed: eight requests alone could be seen before the second pause has
    // begun, and the next advance would then come too early to end it.
    ASSERT_TRUE(waitUntil([&] { return guideRequests().size() == 8 && clock.pendingCount() == 1; }));
    clock.advance(400ms);
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    EXPECT_EQ(clock.pendingCount(), 0); // no pause after the last batch
    EXPECT_EQ(guideRequests().size(), 9);
    // The four requests of a batch run at once and reach the server in any order.
    EXPECT_EQ(
        guideRequests().filter(u"stream_id=900&"_s),
        QStringList{
            u"/player_api.php?username=user&password=pass&action=get_short_epg&stream_id=900&limit=3"_s});
    // The status describes the run, not its success: it is "done" although 902 failed.
    EXPECT_EQ(store->epgStatus(), u"done"_s);

    // A failed request leaves the channel pending; an empty guide is stored as an empty list.
    EXPECT_FALSE(store->epgMap().contains(u"902"_s));
    ASSERT_TRUE(store->epgMap().contains(u"903"_s));
    EXPECT_TRUE(store->epgMap()[u"903"_s].isEmpty());
    ASSERT_TRUE(store->epgMap().contains(u"900"_s));
    const auto stored = Doc::parse(defaults->data(u"epgCache"_s).value_or("{}").toStdString());
    // Nine channels less the failed 902. The empty guide of 903 counts, which keeps it from being
    // asked for again.
    EXPECT_EQ(stored.size(), 8u);
    EXPECT_FALSE(stored.contains("902"));

    // The next preload asks only for the one that failed.
    const qsizetype before = guideRequests().size();
    // One channel makes a single batch without a pause, so the clock need not move.
    runTask(store->preloadEPG());
    EXPECT_EQ(
        guideRequests().mid(before),
        QStringList{
            u"/player_api.php?username=user&password=pass&action=get_short_epg&stream_id=902&limit=3"_s});
}

TEST_F(ChannelStoreTest, GuideEntriesComeFromTheCoreParserWithDisplayTimes) {
    // The same instant at which the test clock starts. The first programme stops exactly then and
    // must count as over; the second began 60 s earlier and runs until 1,700,003,540.
    const qint64 now = 1'700'000'000;
    auto b64 = [](const char *s) { return QByteArray(s).toBase64().toStdString(); };
    configure({{"categories", Doc::array({{{"category_id", "9"}, {"category_name", "SiriusXM"}}})},
               {"streams", {{"9", streamsOf(1, 900)}}},
               {"epg",
                {{"900", Doc::array({{{"title", b64("Over")},
                                      {"description", ""},
                                      {"start_timestamp", std::to_string(now - 600)},
                                      {"stop_timestamp", std::to_string(now)}},
                                     {{"title", b64("Morning Show")},
                                      {"description", b64("News\n")},
                                      {"start_timestamp", std::to_string(now - 60)},
                                      {"stop_timestamp", std::to_string(now + 3540)}}})}}}});
    useProvider();
    auto store = makeStore();
    loadAndSettle(*store);
    const QList<EPGEntry> entries = store->epgMap().value(u"900"_s);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].title, u"Morning Show"_s);
    // The text was sent as "News" with a line break, so the description is decoded and trimmed.
    EXPECT_EQ(entries[0].desc, u"News"_s);
    EXPECT_DOUBLE_EQ(entries[0].endTs, double(now + 3540));
    const QLocale locale;
    // The expected text is computed because display times follow the time zone and locale of the
    // machine running the test.
    EXPECT_EQ(entries[0].start, locale.toString(QDateTime::fromSecsSinceEpoch(now - 60).toLocalTime().time(),
                                                QLocale::ShortFormat));
}

TEST_F(ChannelStoreTest, StoredGuideLoadsOnlyListsThatHaveNotEnded) {
    useProvider();
    runTask(makeStore()->load()); // a fresh channel cache, so the stored guide is used
    // Replaces the guide stored by the first load. Against the clock's 1,700,000,000, list 101
    // ends 100 s later and is kept, while 102 ended one second earlier and is dropped. The empty
    // list of 401 has no end to pass and stays.
    defaults->setData(u"epgCache"_s, QByteArray(R"({
        "101": [{"title":"On","desc":"","start":"1","end":"2","endTs":1700000100}],
        "102": [{"title":"Gone","desc":"","start":"1","end":"2","endTs":1699999999}],
        "401": []})"));
    auto store = makeStore();
    auto task = store->load();
    // Checked before any event is processed: the stored guide must be in place when load() first
    // suspends, so it shows without waiting for the network.
    EXPECT_TRUE(store->epgMap().contains(u"101"_s));
    EXPECT_TRUE(store->epgMap().contains(u"401"_s));
    EXPECT_FALSE(store->epgMap().contains(u"102"_s));
    clock.advance(400ms);
    runTask(std::move(task));
    // Only the channel whose stored guide had ended was asked again.
    EXPECT_EQ(targets().filter(u"get_short_epg"_s).filter(u"stream_id=102&"_s).size(), 2);
}
