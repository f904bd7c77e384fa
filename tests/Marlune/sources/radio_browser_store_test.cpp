// RadioBrowserStore against the fixture directory: paths, the debounced search, seasonal filter,
// station mapping, failures and the station count.
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/sources/RadioBrowserStore.h"

#include "SourcesFixture.h"

#include <QLocale>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The favicon key is present though empty, because a list with one entry lacking it is refused as
// a whole. The uuid also shapes the name, so "s2" is called "S s2" and can be searched for.
Doc station(const std::string &uuid, const std::string &tags) {
    return {{"stationuuid", uuid}, {"name", "S " + uuid},  {"url_resolved", "http://s.test/" + uuid},
            {"favicon", ""},       {"country", "Germany"}, {"tags", tags}};
}

// Stations built here share the id "u" and the name "n", so a filter's result can be told only by
// its size or its tags.
RBStation rb(const QString &tags) {
    return RBStation{u"u"_s, u"n"_s, {}, {}, QString(), QString(), tags, {}};
}

// The pop tag keeps these stations clear of the seasonal filter whatever month the clock shows. A
// uuid comes back from the store with a prefix: "s2" becomes "rb-s2".
HttpResponse stationsReply(std::initializer_list<const char *> uuids) {
    Doc list = Doc::array();
    for (const char *uuid : uuids)
        list.push_back(station(uuid, "pop"));
    return HttpResponse{200, {}, QByteArray::fromStdString(list.dump())};
}

QStringList ids(const RadioBrowserStore &store) {
    QStringList out;
    for (const Channel &c : store.stations())
        out.append(c.id);
    return out;
}

} // namespace

class RadioBrowserStoreTest : public SourcesFixture {
protected:
    // The default locale is process-wide and decides the region at the time of a load, not when
    // the store is built. de_DE gives the country code DE; a test that wants no region switches to
    // the C locale, and TearDown restores C so that later tests do not inherit Germany.
    void SetUp() override {
        SourcesFixture::SetUp();
        QLocale::setDefault(QLocale(u"de_DE"_s));
        store = std::make_unique<RadioBrowserStore>(*http, clock, base());
    }
    void TearDown() override {
        store.reset();
        QLocale::setDefault(QLocale::c());
        SourcesFixture::TearDown();
    }
    std::unique_ptr<RadioBrowserStore> store;
};

TEST(RadioBrowserStoreConfig, TheDirectoryServerIsARuntimeSetting) {
    const struct {
        const char *configured; // nullptr: not set
        QString base;
    } cases[] = {
        {nullptr, QLatin1String(RadioBrowserStore::kDefaultBaseURL)},
        {"", QLatin1String(RadioBrowserStore::kDefaultBaseURL)},
        {"http://127.0.0.1:9", u"http://127.0.0.1:9"_s},
        {" https://radio.example// ", u"https://radio.example"_s},
    };
    for (const auto &c : cases) {
        QProcessEnvironment env;
        if (c.configured)
            env.insert(RuntimeConfig::environmentName(QLatin1String(RadioBrowserStore::kBaseURLKey)),
                       QLatin1String(c.configured));
        EXPECT_EQ(RadioBrowserStore::baseURL(RuntimeConfig(u"/nonexistent/marlune.conf"_s, env)), c.base)
            << (c.configured ? c.configured : "(not set)");
    }
}

// Each search restarts the 300 ms wait. After the loop the first text is 400 ms old but the last
// only 100 ms, so nothing may have been sent; 200 ms more completes the wait for the last text
// alone.
TEST_F(RadioBrowserStoreTest, QuickTypingSendsOneEncodedSearch) {
    for (const QString &text : {u"r"_s, u"ro"_s, u"roc"_s, u"R&B "_s}) {
        store->search(text);
        clock.advance(100ms);
    }
    // Advancing the fake clock does not move real sockets, so the event loop has to run before an
    // empty target list means anything.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_TRUE(targets().isEmpty());
    clock.advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return !store->isLoading() && store->count() == 1; }));
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 1u);
    // The trailing blank of "R&B " is trimmed, and the ampersand must be sent as %26, or it would
    // start a new query parameter.
    EXPECT_EQ(seen[0].target,
              u"/json/stations/search?name=R%26B&limit=50&hidebroken=true&order=clickcount&reverse=true"_s);
    EXPECT_EQ(seen[0].header("User-Agent"), u"Marlune/iOS"_s);
    EXPECT_EQ(store->stations()[0].name, u"R&B Soul"_s);
}

// Three blanks trim to an empty search, which still waits the 300 ms. With a region the store asks
// for 80 stations by votes, more than the 50 it keeps, which leaves room for dropping seasonal
// ones.
TEST_F(RadioBrowserStoreTest, BlankSearchLoadsThePopularListOfTheRegion) {
    store->search(u"   "_s);
    clock.advance(300ms);
    ASSERT_TRUE(waitUntil([&] { return !targets().isEmpty() && !store->isLoading(); }));
    EXPECT_EQ(
        targets(),
        QStringList{
            u"/json/stations/search?countrycode=DE&order=votes&reverse=true&hidebroken=true&limit=80"_s});

    QLocale::setDefault(QLocale::c()); // no region: the whole directory
    runTask(store->loadTopVotes(50));
    EXPECT_EQ(targets().last(), u"/json/stations/topclick/50"_s);
}

TEST_F(RadioBrowserStoreTest, ASearchReplacesOnlyTheSearchBeforeIt) {
    QLocale::setDefault(QLocale::c()); // no region: the popular list is the top-click list
    FakeHttpClient fake;
    RadioBrowserStore radio(fake, clock, u"https://radio.test"_s);

    // A blank search loads the popular list as part of the search: the next search replaces it.
    radio.search(QString());
    clock.advance(300ms);
    ASSERT_EQ(fake.pendingCount(), 1);
    EXPECT_EQ(fake.pending(0).url.path(), u"/json/stations/topclick/50"_s);
    EXPECT_TRUE(radio.isLoading());
    // The old request is cancelled at once, not when the new one is sent. For the next 300 ms
    // nothing is pending, and the store reports that it is not loading.
    radio.search(u"S s2"_s);
    EXPECT_EQ(fake.pendingCount(), 0) << "the earlier search's request is cancelled";
    EXPECT_FALSE(radio.isLoading());
    clock.advance(300ms);
    ASSERT_EQ(fake.pendingCount(), 1);
    EXPECT_TRUE(radio.isLoading());
    fake.respond(0, stationsReply({"s2"}));
    EXPECT_EQ(ids(radio), QStringList{u"rb-s2"_s});
    EXPECT_FALSE(radio.isLoading());
    EXPECT_FALSE(radio.hasError()) << "a cancelled request is no failure";
}

// The list request goes out immediately and the search only after its 300 ms, so the list is at
// index 0 and the search at index 1. Both rounds use the same store; each answers both requests,
// so the indices start afresh.
TEST_F(RadioBrowserStoreTest, TheListViewsLoadAndASearchNeverCancelEachOther) {
    QLocale::setDefault(QLocale::c());
    FakeHttpClient fake;
    RadioBrowserStore radio(fake, clock, u"https://radio.test"_s);
    for (const bool listAnswersLast : {true, false}) {
        auto list = radio.loadTopVotes(50);
        radio.search(u"S s1"_s);
        clock.advance(300ms);
        ASSERT_EQ(fake.pendingCount(), 2) << listAnswersLast;
        ASSERT_EQ(fake.pending(0).url.path(), u"/json/stations/topclick/50"_s);
        ASSERT_EQ(fake.pending(1).url.path(), u"/json/stations/search"_s);
        const auto answerFor = [](int index) { return stationsReply({index == 0 ? "p0" : "s1"}); };
        const int first = listAnswersLast ? 1 : 0;
        fake.respond(first, answerFor(first));
        EXPECT_FALSE(radio.isLoading()) << "the first answer ends the loading state";
        // An answered request leaves the pending list, so the remaining one is at index 0
        // whichever was first. When the list goes first, the search moves from 1 to 0 but must
        // still get the body for index 1, "s1".
        fake.respond(0, answerFor(1 - first));
        EXPECT_EQ(ids(radio), QStringList{listAnswersLast ? u"rb-p0"_s : u"rb-s1"_s})
            << "the answer that comes last wins";
        EXPECT_FALSE(radio.isLoading());
        EXPECT_TRUE(list.isReady());
    }
}

// The match ignores case and finds "christmas" anywhere in the tags, so June drops three of the
// five and keeps "xmas" and "rock". November with a limit of 3 returns 3; filtering would have
// left only 2, so that month is unfiltered too.
TEST_F(RadioBrowserStoreTest, SeasonalStationsGoOutsideTheHolidays) {
    QList<RBStation> stations{rb(u"Christmas"_s), rb(u"christmas,pop"_s), rb(u"Best CHRISTMAS hits"_s),
                              rb(u"xmas"_s), rb(u"rock"_s)};
    EXPECT_EQ(RadioBrowserStore::filterSeasonal(stations, 50, 6).size(), 2);
    EXPECT_EQ(RadioBrowserStore::filterSeasonal(stations, 50, 12).size(), 5);
    EXPECT_EQ(RadioBrowserStore::filterSeasonal(stations, 3, 11).size(), 3);

    // Through the store: June keeps the first 50 of 80 after dropping the seasonal ones.
    Doc list = Doc::array();
    // Every tenth station is seasonal, from s0 to s70: 8 are dropped, 72 remain and the limit cuts
    // them to 50. The first one kept is therefore s1.
    for (int i = 0; i < 80; ++i)
        list.push_back(station("s" + std::to_string(i), i % 10 == 0 ? "christmas" : "pop"));
    configure({{"radioStations", list}});
    clock.setNow(QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::LocalTime));
    runTask(store->loadTopVotes(50));
    EXPECT_EQ(store->count(), 50);
    EXPECT_EQ(store->stations()[0].id, u"rb-s1"_s);
    // The search list is never filtered.
    store->search(u"S s"_s);
    clock.advance(300ms);
    // The count is 50 before and after the search, so only the first id, changing from rb-s1 to
    // rb-s0, shows that the new list has arrived.
    ASSERT_TRUE(waitUntil([&] { return store->count() == 50 && store->stations()[0].id == u"rb-s0"_s; }));
}

// An empty url_resolved falls back to url; with neither, the stream address stays empty. Empty
// tags are skipped before the first three are taken, but a blank one uses up a place and is
// dropped afterwards: "pop,,rock,jazz,blues" gives three tags, while "pop, ,rock,jazz" gives only
// pop and rock.
TEST_F(RadioBrowserStoreTest, StationsMapToChannels) {
    struct Case {
        Doc station;
        Channel channel;
    } cases[] = {
        {{{"stationuuid", "1"},
          {"name", "A"},
          {"url_resolved", ""},
          {"url", "http://u"},
          {"favicon", "f"},
          {"country", "United States of America"},
          {"tags", "news"}},
         {u"rb-1"_s, u"A"_s, u"f"_s, u"USA - news"_s, u"http://u"_s}},
        {{{"stationuuid", "2"},
          {"name", "B"},
          {"url_resolved", nullptr},
          {"favicon", ""},
          {"country", ""},
          {"tags", ""}},
         {u"rb-2"_s, u"B"_s, QString(), QString(), QString()}},
        {{{"stationuuid", "3"},
          {"name", "C"},
          {"url_resolved", "http://r"},
          {"favicon", ""},
          {"country", " United States"},
          {"tags", "pop,,rock,jazz,blues"}},
         {u"rb-3"_s, u"C"_s, QString(), u" United States - pop \u00B7 rock \u00B7 jazz"_s, u"http://r"_s}},
        {{{"stationuuid", "4"},
          {"name", "D"},
          {"favicon", ""},
          {"country", "Germany"},
          {"tags", "pop, ,rock,jazz"}},
         {u"rb-4"_s, u"D"_s, QString(), u"Germany - pop \u00B7 rock"_s, QString()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.station.get<RBStation>().toChannel(), c.channel) << c.station.dump();
}

TEST_F(RadioBrowserStoreTest, BadBodiesAndUnreachableDirectoryKeepTheList) {
    runTask(store->loadTopVotes(50));
    ASSERT_EQ(store->count(), 3);

    // One entry that cannot be decoded rejects the whole reply, including the good station beside
    // it. The count staying at 3 proves this: taking over just the good one would make it 1.
    Doc missingFavicon = station("x", "pop");
    missingFavicon.erase("favicon");
    configure({{"radioStations", Doc::array({station("ok", "pop"), missingFavicon})}});
    runTask(store->loadTopVotes(50));
    EXPECT_EQ(store->count(), 3);
    EXPECT_EQ(store->error(),
              u"The station directory could not be read right now.\nPlease try again in a moment."_s);
    EXPECT_FALSE(store->isLoading());
    const QStringList lines = errorLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(u"radio|radio-browser fetch failed: "_s)) << lines[0].toStdString();

    configure({{"radioBody", "<html>down</html>"}});
    runTask(store->loadTopVotes(50));
    EXPECT_EQ(store->count(), 3);

    server->stop();
    runTask(store->loadTopVotes(50));
    EXPECT_EQ(store->error(), u"Can't reach the station directory.\nCheck your connection and try again."_s);
    EXPECT_EQ(store->count(), 3);
}

// A count of 0 is not taken as final, so the second load asks again. Once 51234 is stored the
// third load sends nothing, which leaves two requests for three loads.
TEST_F(RadioBrowserStoreTest, StationCountIsFetchedUntilOnePositiveAnswer) {
    configure({{"stats", {{"stations", 0}}}});
    runTask(store->loadStats());
    EXPECT_EQ(store->stationCount(), 0);
    configure({{"stats", {{"stations", 51234}}}});
    runTask(store->loadStats());
    EXPECT_EQ(store->stationCount(), 51234);
    runTask(store->loadStats());
    EXPECT_EQ(targets(), (QStringList{u"/json/stats"_s, u"/json/stats"_s}));
    EXPECT_FALSE(store->isLoading());
}

// Case is ignored but blanks are not trimmed, so " United States" matches nothing and, like any
// unknown name, comes back unchanged.
TEST_F(RadioBrowserStoreTest, CountryNamesShortenOnExactLowerCaseMatch) {
    EXPECT_EQ(RadioBrowserStore::shortCountry(u"The United Kingdom of Great Britain and Northern Ireland"_s),
              u"UK"_s);
    EXPECT_EQ(RadioBrowserStore::shortCountry(u"KOREA, REPUBLIC OF"_s), u"South Korea"_s);
    EXPECT_EQ(RadioBrowserStore::shortCountry(u"Germany"_s), u"Germany"_s);
    EXPECT_EQ(RadioBrowserStore::shortCountry(u" United States"_s), u" United States"_s);
}
