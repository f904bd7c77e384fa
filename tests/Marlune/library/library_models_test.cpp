// The library's view models on a fake network and a fake clock: the debounced search (one request
// per pause, blank queries send nothing, a newer run drops the older outcome) and the list page
// (loading and error state, paging album lists with repeats dropped, reloads on a new generation).
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/library/MrlListPageModel.h"
#include "Marlune/library/MrlSearch.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/FakeHttpClient.h"

#include "SubsonicReply.h"
#include "TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Ids run from al-first to al-(first + count - 1), so albumsReply(97, 100) holds al-97 to al-196.
// A count of 0 gives a readable reply with an empty album list, which the paging test uses as the
// end of the list.
QByteArray albumsReply(int first, int count) {
    Json albums = Json::array();
    for (int i = first; i < first + count; ++i)
        albums.push_back(Json{{"id", "al-" + std::to_string(i)}, {"name", "Album " + std::to_string(i)}});
    return subsonicEnvelope({{"albumList2", {{"album", albums}}}});
}

// Song ids count up from 1 in the order of the titles, so a test can tell the row id of a song
// from its place. An empty list of titles still makes a valid reply: a search without matches.
QByteArray songsReply(std::initializer_list<const char *> titles) {
    Json songs = Json::array();
    int id = 0;
    for (const char *title : titles)
        songs.push_back(Json{{"id", std::to_string(++id)}, {"title", title}});
    return subsonicEnvelope({{"searchResult3", {{"song", songs}}}});
}

// The value comes back percent-decoded, so the tests compare it with plain text and don't depend
// on how the address was encoded.
QString parameter(const HttpRequest &request, const QString &key) {
    return QUrlQuery(request.url).queryItemValue(key, QUrl::FullyDecoded);
}

// Members are built in the order of declaration and destroyed in reverse. The client and the clock
// therefore exist before the store and before the models of the derived fixtures, and they outlive
// them all.
class LibraryModels : public ::testing::Test {
protected:
    LibraryModels() { store.configure(u"music.example.com"_s, u"alice"_s, u"pw"_s); }
    // The index counts the requests still pending, not all that were sent: once a request is
    // answered or aborted, the next one moves down to its place. That is why most tests answer
    // index 0 again and again.
    void answer(int index, const QByteArray &body) { http.respond(index, HttpResponse{200, {}, body}); }

    FakeHttpClient http;
    FakeClock clock;
    MarluneServerStore store{http, MrlFallbackLogin{}};
};

// --- Search ---

class SearchTest : public LibraryModels {
protected:
    MrlSearch search{store, clock, MrlSearchKind::songs};
    // Watches the row model during each test and aborts on an inconsistent change signal. It is
    // declared after the search because it needs the search's rows, and so it also goes first.
    QAbstractItemModelTester tester{search.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// The second run restarts the pause. "C" at 0 ms would be due at 300 ms, but the run at 200 ms
// moves that to 500 ms: at 499 ms nothing has been sent, and one millisecond later a single
// request goes out.
TEST_F(SearchTest, TypingWithinThePauseSendsOneRequestForTheWholeQuery) {
    search.run(u"C"_s);
    EXPECT_TRUE(search.isLoading());
    clock.advance(200ms);
    // The leading space and the trailing no-break space are both trimmed before sending, so the
    // server is asked for "Ca".
    search.run(u" Ca\u00A0"_s);
    clock.advance(299ms);
    EXPECT_EQ(http.sent().size(), 0);
    clock.advance(1ms);
    ASSERT_EQ(http.pendingCount(), 1);
    EXPECT_EQ(parameter(http.pending(0), u"query"_s), u"Ca"_s);
    EXPECT_EQ(parameter(http.pending(0), u"songCount"_s), u"80"_s);
    answer(0, songsReply({"01 - Caf\u00E9", "Cactus"}));
    EXPECT_FALSE(search.isLoading());
    EXPECT_FALSE(search.hasError());
    ASSERT_EQ(search.rows()->count(), 2);
    EXPECT_EQ(search.rows()->songs()[0].name, u"Caf\u00E9"_s);
    // A song's row id is the server's id behind "mrl-"; the second title of the reply has id 2.
    EXPECT_EQ(search.rows()->data(search.rows()->index(1), MrlRowsModel::RowIdRole), u"mrl-2"_s);
    EXPECT_EQ(http.sent().size(), 1);
}

TEST_F(SearchTest, BlankQueriesSendNothingAndClearAtOnce) {
    search.run(u"Cab"_s);
    clock.advance(300ms);
    answer(0, songsReply({"Cab"}));
    ASSERT_TRUE(search.rows()->hasRows());
    // Tabs and the em space U+2003 count as blank too. Moving the clock on by a second in each
    // round would bring out a request that was merely waiting for its pause.
    for (const QString &blank : {u""_s, u"   "_s, u"\t"_s, u" \u2003 "_s}) {
        search.setQuery(blank);
        search.run(blank);
        EXPECT_FALSE(search.isActive());
        EXPECT_FALSE(search.rows()->hasRows());
        EXPECT_FALSE(search.isLoading());
        EXPECT_FALSE(search.hasError());
        clock.advance(1s);
    }
    // The one request is that of "Cab" from the start of the test.
    EXPECT_EQ(http.sent().size(), 1);
    search.setQuery(u"\n"_s); // a line break is not blank
    EXPECT_TRUE(search.isActive());
}

TEST_F(SearchTest, ATrailingSpaceSearchesAgainWhileTheOldResultStays) {
    search.run(u"Blue"_s);
    clock.advance(300ms);
    answer(0, songsReply({"Blue"}));
    // Trimmed, this is the same query as before, yet the run is not skipped as a repeat: it loads
    // and sends again.
    search.run(u"Blue "_s);
    EXPECT_TRUE(search.isLoading());
    EXPECT_EQ(search.rows()->count(), 1); // shown until the new answer arrives
    clock.advance(300ms);
    ASSERT_EQ(http.pendingCount(), 1);
    EXPECT_EQ(parameter(http.pending(0), u"query"_s), u"Blue"_s);
    answer(0, songsReply({}));
    // hasRows() tells whether there is a result at all, not whether it has entries. An empty
    // answer gives true with a count of 0, which keeps "nothing found" apart from "nothing
    // searched", where it is false.
    EXPECT_TRUE(search.rows()->hasRows());
    EXPECT_EQ(search.rows()->count(), 0); // "No matches."
}

TEST_F(SearchTest, ANewerRunCancelsTheRequestAndDropsItsOutcome) {
    search.run(u"Ro"_s);
    clock.advance(300ms);
    ASSERT_EQ(http.pendingCount(), 1);
    // The older request is dropped by the call itself, not when the new pause ends, so there is a
    // gap of 300 ms with nothing pending.
    search.run(u"Roc"_s);
    EXPECT_EQ(http.pendingCount(), 0); // the request of "Ro" was aborted
    clock.advance(300ms);
    ASSERT_EQ(http.pendingCount(), 1);
    answer(0, songsReply({"Rock"}));
    EXPECT_EQ(search.rows()->songs()[0].name, u"Rock"_s);

    search.run(u"Rocks"_s);
    clock.advance(300ms);
    ASSERT_EQ(http.pendingCount(), 1);
    // An empty query also ends the request in flight and clears the rows of "Rock" at once,
    // without a pause.
    search.run({});
    EXPECT_EQ(http.pendingCount(), 0);
    EXPECT_FALSE(search.rows()->hasRows());
    EXPECT_FALSE(search.isLoading());
}

TEST_F(SearchTest, AFailureReplacesTheResultWithItsText) {
    search.run(u"Jazz"_s);
    clock.advance(300ms);
    answer(0, songsReply({"Jazz"}));
    search.run(u"Jazzy"_s);
    clock.advance(300ms);
    // Unlike a list page, which keeps its rows when a reload fails, the search gives up the rows
    // of "Jazz" for the error text.
    http.respond(0, HttpResponse{502, {}, {}});
    EXPECT_FALSE(search.rows()->hasRows());
    EXPECT_EQ(search.error(), u"HTTP 502"_s);
    EXPECT_FALSE(search.isLoading());
    // The error is not final: the next successful run clears it.
    search.run(u"Jazz"_s);
    clock.advance(300ms);
    answer(0, songsReply({"Jazz"}));
    EXPECT_FALSE(search.hasError());
}

TEST_F(SearchTest, AReleasedSearchSendsNothingMore) {
    // The search is destroyed while its pause is still running. If its timer outlived it,
    // advancing the clock would call into a deleted object or send the request.
    auto doomed = std::make_unique<MrlSearch>(store, clock, MrlSearchKind::artists);
    doomed->run(u"Abba"_s);
    doomed.reset();
    clock.advance(1s);
    EXPECT_TRUE(http.sent().isEmpty());
    EXPECT_EQ(search.prompt(), u"Search songs"_s);
    EXPECT_EQ(search.resultsTitle(), u"Song results"_s);
}

// --- List pages ---

class PageTest : public LibraryModels {
protected:
    // Hooks a fatal model tester to the rows before anything is loaded, so the first load is
    // checked as well. The tester is kept in the fixture because the caller gets only the page.
    std::unique_ptr<MrlListPageModel> page(MrlDest dest) {
        auto made = std::make_unique<MrlListPageModel>(store, clock, std::move(dest));
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            made->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        return made;
    }
    // Loads an album list page with `count` albums.
    std::unique_ptr<MrlListPageModel> albumsPage(int count, MrlDest::Kind kind = MrlDest::Kind::albums) {
        // Nothing else may be pending when this is called, since the reply goes to index 0. load()
        // sends its request without waiting for the clock, so it can be answered right away.
        auto p = page(MrlDest::list(kind));
        p->load();
        EXPECT_TRUE(p->isLoading());
        answer(0, albumsReply(0, count));
        EXPECT_FALSE(p->isLoading());
        return p;
    }
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// A page holds 100 albums. A reply of 99 is short and so the last one; a reply of exactly 100 may
// have more behind it.
TEST_F(PageTest, AFullFirstPageOfAlbumsPagesOn) {
    EXPECT_FALSE(albumsPage(99)->canLoadMore());
    EXPECT_TRUE(albumsPage(100, MrlDest::Kind::recent)->canLoadMore());
    // One artist's albums never page, however many there are.
    auto artist = page(MrlDest::artist(u"ar-1"_s, u"Prolific"_s));
    artist->load();
    Json albums = Json::array();
    for (int i = 0; i < 150; ++i)
        albums.push_back(Json{{"id", std::to_string(i)}});
    answer(0, subsonicEnvelope({{"artist", {{"album", albums}}}}));
    EXPECT_EQ(artist->rows()->count(), 150);
    EXPECT_FALSE(artist->canLoadMore());
    // The last row would ask for a next page on an album list; here it must send nothing.
    artist->rowShown(149);
    EXPECT_EQ(http.pendingCount(), 0);
}

TEST_F(PageTest, RowsNearTheEndAskForTheNextPageOnce) {
    auto p = albumsPage(100);
    // The next page is requested from the last eight rows: with 100 rows, row 91 is still too
    // early and row 92 is the first to trigger it.
    p->rowShown(91);
    EXPECT_EQ(http.pendingCount(), 0);
    p->rowShown(92);
    ASSERT_EQ(http.pendingCount(), 1);
    EXPECT_TRUE(p->loadingMore());
    EXPECT_EQ(parameter(http.pending(0), u"offset"_s), u"100"_s);
    EXPECT_EQ(parameter(http.pending(0), u"type"_s), u"alphabeticalByName"_s);
    for (int row = 92; row < 100; ++row)
        p->rowShown(row); // scrolling back and forth while the page is out
    EXPECT_EQ(http.pendingCount(), 1);

    QSignalSpy inserted(p->rows(), &QAbstractItemModel::rowsInserted);
    // The reply holds al-97 to al-196. Three of them are already shown, so 97 are added and the
    // count becomes 197. The page still counts as full, because its size is judged by the 100
    // albums received and not by the 97 kept.
    answer(0, albumsReply(97, 100)); // repeats al-97 .. al-99
    EXPECT_EQ(p->rows()->count(), 197);
    // All new rows arrive in one insertion, so a view updates once.
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_TRUE(p->canLoadMore());
    EXPECT_FALSE(p->loadingMore());
    EXPECT_EQ(p->rows()->data(p->rows()->index(100), MrlRowsModel::RowIdRole), u"al-100"_s);

    // With 197 rows the trigger zone starts at row 189. The offset is the number of rows shown,
    // 197, and not the 200 albums received so far.
    p->rowShown(190);
    EXPECT_EQ(parameter(http.pending(0), u"offset"_s), u"197"_s);
    // An empty page is shorter than a full one and ends the paging; the last row then asks for
    // nothing.
    answer(0, albumsReply(197, 0));
    EXPECT_FALSE(p->canLoadMore());
    p->rowShown(196);
    EXPECT_EQ(http.pendingCount(), 0);
}

TEST_F(PageTest, AFailedNextPageIsSilentAndTriedAgain) {
    auto p = albumsPage(100);
    p->loadMore();
    // A failed next page only ends the loading state. The rows stay, no error is shown, and
    // canLoadMore() remains true so that a later call can try the same page again.
    http.respond(0, HttpError{});
    EXPECT_FALSE(p->loadingMore());
    EXPECT_TRUE(p->canLoadMore());
    EXPECT_FALSE(p->hasError());
    p->loadMore();
    EXPECT_EQ(http.pendingCount(), 1);
}

TEST_F(PageTest, FailuresKeepTheRowsShown) {
    auto empty = page(MrlDest::list(MrlDest::Kind::genres));
    empty->load();
    // When the very first load fails there are no rows to keep, so the page has only its error
    // text.
    http.respond(0, HttpResponse{500, {}, {}});
    EXPECT_EQ(empty->error(), u"HTTP 500"_s);
    EXPECT_FALSE(empty->rows()->hasRows());
    EXPECT_FALSE(empty->isLoading());

    auto p = albumsPage(3);
    p->load();
    EXPECT_TRUE(p->isLoading());
    EXPECT_EQ(p->rows()->count(), 3); // kept during the reload
    // A 200 reply whose body can't be decoded counts as a failure as well, with a text of its own
    // instead of the status code.
    http.respond(0, HttpResponse{200, {}, "not json"});
    EXPECT_EQ(p->error(), u"The server sent an answer this app can't read"_s);
    EXPECT_EQ(p->rows()->count(), 3);
}

TEST_F(PageTest, ANewGenerationReloadsAndDropsALatePage) {
    auto p = albumsPage(100);
    p->loadMore();
    ASSERT_EQ(http.pendingCount(), 1);
    // The page listens to the store and reloads by itself. The next-page request is still out at
    // index 0, and the reload joins it at index 1 with offset 0.
    store.applyLibraryFlags(false, false);
    ASSERT_EQ(http.pendingCount(), 2);
    EXPECT_EQ(parameter(http.pending(1), u"offset"_s), u"0"_s);
    // The reload is answered first on purpose, so that the older page arrives when its list is
    // gone. Were it appended, the count would be 200 and no longer 100.
    answer(1, albumsReply(500, 100)); // the reload
    answer(0, albumsReply(100, 100)); // the next page of the list that was replaced
    EXPECT_EQ(p->rows()->count(), 100);
    EXPECT_EQ(p->rows()->data(p->rows()->index(0), MrlRowsModel::RowIdRole), u"al-500"_s);
    EXPECT_FALSE(p->loadingMore());
    EXPECT_TRUE(p->canLoadMore());

    // A reload that a newer one overtakes writes nothing.
    store.configure(u"other.example.com"_s, u"alice"_s, u"pw"_s);
    store.configure(u"third.example.com"_s, u"alice"_s, u"pw"_s);
    EXPECT_EQ(http.pendingCount(), 1); // the first was aborted
    answer(0, albumsReply(900, 1));
    EXPECT_EQ(p->rows()->count(), 1);
    EXPECT_EQ(p->title(), u"Albums"_s);
}

// A reload (a new generation) shows the old rows until its answer comes, then changes only the
// rows that differ: the view's items and scroll position survive, and paging goes on from the new
// first page.
TEST_F(PageTest, AReloadKeepsTheRowsAndChangesOnlyWhatDiffers) {
    auto p = albumsPage(100);
    p->rowShown(99);
    answer(0, albumsReply(100, 100));
    ASSERT_EQ(p->rows()->count(), 200);
    MrlRowsModel *rows = p->rows();
    // A persistent index stays valid only if its row is updated in place; a model reset or
    // removing and inserting the row again would invalidate it.
    const QPersistentModelIndex kept(rows->index(40));
    // The spies are attached after both pages are in, so they record the changes of the reload
    // alone.
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);

    store.applyLibraryFlags(true, false);
    ASSERT_EQ(http.pendingCount(), 1);
    EXPECT_TRUE(p->isLoading());
    EXPECT_EQ(rows->count(), 200); // still on screen while the answer is out

    // The same first 100 ids as before with a single new name, so the expected difference is one
    // changed row and the 100 rows of the second page removed.
    Json albums = Json::array();
    for (int i = 0; i < 100; ++i)
        albums.push_back(Json{{"id", "al-" + std::to_string(i)},
                              {"name", i == 7 ? std::string("Renamed") : "Album " + std::to_string(i)}});
    answer(0, subsonicEnvelope({{"albumList2", {{"album", albums}}}}));
    EXPECT_FALSE(p->isLoading());
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(rows->count(), 100);
    ASSERT_EQ(removed.size(), 1); // the second page, in one go
    // The signal carries the parent, the first row and the last row, so this is the range 100 to
    // 199.
    EXPECT_EQ(removed[0][1].toInt(), 100);
    EXPECT_EQ(removed[0][2].toInt(), 199);
    ASSERT_EQ(changed.size(), 1); // the one album whose name changed
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 7);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 7);
    EXPECT_EQ(rows->data(rows->index(7), MrlRowsModel::TitleRole), u"Renamed"_s);
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(kept.row(), 40);

    // The paging trigger works on the replaced rows: the next page starts after the new first one.
    EXPECT_TRUE(p->canLoadMore());
    p->rowShown(92);
    ASSERT_EQ(http.pendingCount(), 1);
    EXPECT_EQ(parameter(http.pending(0), u"offset"_s), u"100"_s);
    // Twenty albums are less than a full page, so the list ends at 120 rows.
    answer(0, albumsReply(100, 20));
    EXPECT_EQ(rows->count(), 120);
    EXPECT_FALSE(p->canLoadMore());
}

TEST_F(PageTest, ItsSearchRunsOnEveryQueryChangeAcrossTheLibrary) {
    auto artist = page(MrlDest::artist(u"ar-1"_s, u"Prolific"_s));
    // On a page, setting the query is enough to start the search; no separate run is needed. It
    // reports loading from the start of the pause, before the request is sent.
    artist->search()->setQuery(u"Blue"_s);
    EXPECT_TRUE(artist->search()->isLoading());
    clock.advance(300ms);
    ASSERT_EQ(http.pendingCount(), 1);
    EXPECT_EQ(http.pending(0).url.path(), u"/rest/search3.view"_s);
    EXPECT_EQ(parameter(http.pending(0), u"albumCount"_s), u"60"_s); // albums, not narrowed to the artist
    EXPECT_EQ(http.pending(0).url.query().count(u"ar-1"_s), 0);
    artist->search()->setQuery({});
    EXPECT_EQ(http.pendingCount(), 0);
    EXPECT_FALSE(artist->search()->isLoading());
}

TEST_F(PageTest, TitleFollowsTheLibraryCounts) {
    // A default-built QLocale copies the current default, which is put back at the end because it
    // holds for the whole process. The US locale fixes the comma in "1,234".
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto p = page(MrlDest::list(MrlDest::Kind::artists));
    QSignalSpy titles(p.get(), &MrlListPageModel::titleChanged);
    EXPECT_EQ(p->title(), u"Artists"_s);
    // The request is already out when loadStatus() returns, so it can be answered before the task
    // is run to its end.
    auto status = store.loadStatus();
    http.respond(0, HttpResponse{200, {}, R"({"tracks":9000,"artists":1234,"albums":300})"});
    runTask(std::move(status));
    EXPECT_EQ(titles.size(), 1);
    EXPECT_EQ(p->title(), u"Artists (1,234)"_s);
    EXPECT_EQ(p->search()->prompt(), u"Search artists"_s);
    QLocale::setDefault(saved);
}

TEST_F(PageTest, RowsOpenTheirOwnPages) {
    auto mixes = page(MrlDest::list(MrlDest::Kind::mixes));
    mixes->load();
    answer(0, subsonicEnvelope(
                  {{"playlists", {{"playlist", Json::array({Json{{"id", "mix-1"}, {"name", "Daily"}}})}}}}));
    // childPage() returns a raw pointer that the caller owns, hence the unique_ptr. A row past the
    // end gives nullptr, as the check for row 1 shows.
    std::unique_ptr<MrlListPageModel> mix(mixes->childPage(0));
    ASSERT_TRUE(mix);
    EXPECT_EQ(mix->dest(), MrlDest::mix(u"mix-1"_s, u"Daily"_s));
    EXPECT_EQ(mixes->childPage(1), nullptr);

    auto genres = page(MrlDest::list(MrlDest::Kind::genres));
    genres->load();
    // A genre has no id in the reply: its name serves both as its key and as the title of its
    // page, with the "&" kept as it is.
    answer(0, subsonicEnvelope({{"genres", {{"genre", Json::array({Json{{"value", "Rock & Roll"}}})}}}}));
    std::unique_ptr<MrlListPageModel> genre(genres->childPage(0));
    EXPECT_EQ(genre->dest(), MrlDest::genre(u"Rock & Roll"_s));
    EXPECT_EQ(genre->title(), u"Rock & Roll"_s);

    mix->load();
    answer(0, subsonicEnvelope(
                  {{"playlist", {{"entry", Json::array({Json{{"id", "s1"}, {"title", "One"}}})}}}}));
    EXPECT_EQ(mix->songs().size(), 1);
    EXPECT_EQ(mix->childPage(0), nullptr); // songs play, they open nothing
}

} // namespace
