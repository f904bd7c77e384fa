// The Plex browser's presenter over a real store and a fixture media server: which page shows,
// the rows of each level (the "Playlists" entry, cards, track numbers, durations, the playing
// mark), the header's letter case, Back, the empty text, the loading bar and the error panel, and
// that taps reach the right store operation. Also the duration and track-number texts.
#include "PlexSignedIn.h"

#include "Marlune/plex/PlexBrowsePresenter.h"
#include "Marlune/plex/PlexRowText.h"
#include "Marlune/ui/SymbolTable.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using Page = PlexBrowsePresenter::Page;
using Content = PlexBrowsePresenter::Content;

namespace {

// Seconds are cut, not rounded, so 59.99 stays 0:59 and 245.9 gives 4:05. There is no hours field:
// 3725 s is 62 * 60 + 5 and reads 62:05, so the minutes can run to three digits, as in 600:00.
TEST(PlexRowText, DurationsAreWholeMinutesAndSeconds) {
    const struct {
        double seconds;
        const char *text;
    } cases[] = {{0, "0:00"},    {59.99, "0:59"}, {60, "1:00"},       {245.9, "4:05"},
                 {600, "10:00"}, {3725, "62:05"}, {36000.5, "600:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(plexDurationText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

// A missing number and a number of 0 are told apart: std::nullopt gives the dash, while 0 is
// printed as a number.
TEST(PlexRowText, TrackNumbersFallBackToAnEnDash) {
    EXPECT_EQ(plexTrackNumberText(std::nullopt), u"\u2013"_s);
    EXPECT_EQ(plexTrackNumberText(0), u"0"_s);
    EXPECT_EQ(plexTrackNumberText(12), u"12"_s);
}

// Joins a signed-in store to one presenter. A test calls start() before store() or media(), since
// both dereference `plex`, which is null until then; openHome() next brings up the level from
// which the tests count their first tap.
class PlexBrowser : public ::testing::Test {
protected:
    TempXdgDirs xdg;
    // A failed start returns before the presenter gets the store, and ASSERT_TRUE(start()) ends
    // the test there. With the default empty address the store ends up on the fixture's own
    // server, as the serverUri check of the track tap test shows.
    bool start(const QString &serverURI = {}, Json routes = plexMediaRoutes()) {
        plex = std::make_unique<PlexSignedIn>(std::move(routes));
        if (!plex->start(serverURI)) return false;
        presenter.setStore(plex->store.get());
        return true;
    }
    PlexStore &store() { return *plex->store; }
    PlexFixture &media() { return plex->media; }
    QVariant row(int r, int role) { return rows().index(r).data(role); }
    PlexBrowseRows &rows() { return *presenter.rows(); }
    // Reads one role down the whole level as text. QVariant turns a bool into "true" or "false"
    // and an invalid value into an empty string, so the expected lists can hold marks and gaps as
    // plain strings.
    QStringList column(int role) {
        QStringList list;
        for (int r = 0; r < rows().rowCount(); ++r)
            list << row(r, role).toString();
        return list;
    }
    // Waits until a load ended and the level is shown.
    bool settled(Content content) {
        // Both halves are needed. The old level stays up while the next one loads, so the content
        // may match too early, and a finished load alone may have failed or shown another level.
        return waitUntil([&] { return !store().isLoading() && presenter.content() == content; });
    }
    bool openHome() {
        store().loadIfNeeded();
        return settled(Content::Home);
    }

    // Members are destroyed in reverse order: the tester goes before the presenter whose rows it
    // watches, and the presenter before the store it was given. Moving `plex` below `presenter`
    // would destroy the store first.
    std::unique_ptr<PlexSignedIn> plex;
    PlexBrowsePresenter presenter;
    // Checks the model's signals and indexes as the rows change; with Fatal a broken model rule
    // aborts the run instead of adding one failed expectation.
    QAbstractItemModelTester tester{presenter.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(PlexBrowser, PagesFollowTheStoreFromSignedOutThroughLoadingToTheHomeLevel) {
    EXPECT_EQ(presenter.page(), Page::SignedOut); // no store at all
    ASSERT_TRUE(start());
    // A signed-in store that has loaded nothing still counts as SignedOut: the page needs a
    // running load or a level, not just a token.
    EXPECT_EQ(presenter.page(), Page::SignedOut);
    EXPECT_EQ(presenter.content(), Content::None);

    store().loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return store().isLoading(); }));
    EXPECT_EQ(presenter.page(), Page::Loading);
    EXPECT_FALSE(presenter.showsProgress()); // the bar rides on a level; the first load has none

    ASSERT_TRUE(settled(Content::Home));
    EXPECT_EQ(presenter.page(), Page::Level);
    EXPECT_EQ(presenter.header(), u"Den"_s);
    EXPECT_FALSE(presenter.showsBack());
    EXPECT_FALSE(presenter.hasError());

    store().signOut();
    // No wait here: the page turns and the rows are emptied before signOut() returns.
    EXPECT_EQ(presenter.page(), Page::SignedOut);
    EXPECT_EQ(rows().rowCount(), 0);
}

TEST_F(PlexBrowser, TheHomeLevelListsThePlaylistsFirstThenTheMusicLibraries) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHome());
    // The first row is the presenter's own. The store's home level holds just the libraries, so
    // here presenter row r stands for store row r - 1: activate(1) opens store row 0, "Music".
    EXPECT_EQ(column(PlexBrowseRows::TitleRole),
              (QStringList{u"Playlists"_s, u"Music"_s, u"Live Recordings"_s}));
    EXPECT_EQ(column(PlexBrowseRows::SymbolRole),
              (QStringList{u"music.note.list"_s, u"music.note.house"_s, u"music.note.house"_s}));
    for (const QString &symbol : column(PlexBrowseRows::SymbolRole))
        EXPECT_TRUE(marlune::ui::SymbolTable::path(symbol)) << symbol.toStdString(); // drawn, not blank
    // Ids stay unique with the extra row: a library's key is its id.
    EXPECT_EQ(column(PlexBrowseRows::IdRole), (QStringList{u"playlists"_s, u"1"_s, u"7"_s}));
}

TEST(PlexBrowserHome, AServerWithoutMusicLibrariesStillOffersThePlaylists) {
    // The one library has type "show", which the home level leaves out, so the row the presenter
    // adds is the whole list. `plex` is declared before `presenter` so that it outlives it.
    PlexSignedIn plex(
        Json{{"/library/sections", PlexFixture::answer(Json::parse(R"({"MediaContainer": {"Directory": [
                                {"key": "2", "type": "show", "title": "TV Shows"}]}})"))}});
    ASSERT_TRUE(plex.start());
    PlexBrowsePresenter presenter;
    presenter.setStore(plex.store.get());
    plex.store->loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return presenter.content() == Content::Home; }));
    ASSERT_EQ(presenter.rows()->rowCount(), 1);
    EXPECT_EQ(presenter.rows()->index(0).data(PlexBrowseRows::TitleRole).toString(), u"Playlists"_s);
}

TEST_F(PlexBrowser, BrowsesALibraryToAnAlbumsTracksAndBackAgain) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHome());

    presenter.activate(1); // "Music"
    // The home level stays with the loading bar until the albums arrive.
    EXPECT_EQ(presenter.content(), Content::Home);
    // activate() starts the load before it returns, so the bar can be checked without waiting.
    EXPECT_TRUE(presenter.showsProgress());
    ASSERT_TRUE(settled(Content::Grid));
    EXPECT_FALSE(presenter.showsProgress());
    // Grid levels show their title in capitals; the store's own title for this level is "Music".
    EXPECT_EQ(presenter.header(), u"MUSIC"_s);
    EXPECT_TRUE(presenter.showsBack());
    EXPECT_FALSE(presenter.showsEmptyText());
    EXPECT_EQ(column(PlexBrowseRows::TitleRole),
              (QStringList{u"Blue Hours"_s, u"Untitled Tapes"_s, u"Loose Ends"_s, u"Side B"_s}));
    EXPECT_EQ(row(0, PlexBrowseRows::SubtitleRole).toString(), u"The Quiet Ones \u00B7 1999"_s);
    // The address is complete by itself: server base, image path, then the token as a query item.
    EXPECT_EQ(row(0, PlexBrowseRows::ThumbURLRole).toString(),
              media().base() + u"/library/metadata/201/thumb/1700000000?X-Plex-Token=tok-1"_s);
    EXPECT_EQ(row(2, PlexBrowseRows::ThumbURLRole).toString(), QString()); // the placeholder

    presenter.activate(0); // "Blue Hours"
    ASSERT_TRUE(settled(Content::Tracks));
    EXPECT_EQ(presenter.header(), u"Blue Hours"_s); // its own letter case
    EXPECT_TRUE(presenter.showsBack());
    EXPECT_EQ(column(PlexBrowseRows::TitleRole), (QStringList{u"Morning"_s, u"Noon"_s, u"Bare"_s}));
    // "Bare" has neither a number nor a duration: the number column shows the dash, while the
    // duration column stays blank.
    EXPECT_EQ(column(PlexBrowseRows::NumberRole), (QStringList{u"1"_s, u"2"_s, u"\u2013"_s}));
    EXPECT_EQ(column(PlexBrowseRows::DurationRole), (QStringList{u"3:00"_s, u"4:05"_s, QString()}));
    EXPECT_EQ(column(PlexBrowseRows::ArtistRole),
              (QStringList{u"The Quiet Ones"_s, u"Guest Singer"_s, QString()}));

    // Earlier levels are kept, so going back needs no load and the result is there at once.
    presenter.back();
    EXPECT_EQ(presenter.content(), Content::Grid);
    EXPECT_EQ(presenter.header(), u"MUSIC"_s);
    presenter.back();
    EXPECT_EQ(presenter.content(), Content::Home);
    EXPECT_FALSE(presenter.showsBack());
}

TEST_F(PlexBrowser, PlaylistCardsShowTrackCountsAndOpenThePlaylistsItems) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHome());
    presenter.activate(0);
    ASSERT_TRUE(settled(Content::Grid));
    EXPECT_EQ(presenter.header(), u"PLAYLISTS"_s);
    // The noun is singular for exactly 1; 0 takes the plural.
    EXPECT_EQ(column(PlexBrowseRows::SubtitleRole),
              (QStringList{u"1 track"_s, u"12 tracks"_s, u"0 tracks"_s}));

    presenter.activate(1); // "Road Trip"
    ASSERT_TRUE(settled(Content::Tracks));
    EXPECT_EQ(column(PlexBrowseRows::TitleRole), (QStringList{u"Morning"_s, u"Elsewhere"_s}));
    EXPECT_TRUE(media().requestsTo(u"/library/metadata/302"_s).isEmpty());
    EXPECT_EQ(media().requestsTo(u"/playlists/302/items"_s).size(), 1);
}

TEST_F(PlexBrowser, AnEmptyLibrarySaysNothingIsHereOnlyOnceItsLoadEnded) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHome());
    presenter.activate(2); // "Live Recordings": no albums
    ASSERT_TRUE(settled(Content::Grid));
    EXPECT_EQ(rows().rowCount(), 0);
    EXPECT_TRUE(presenter.showsEmptyText());
    EXPECT_TRUE(presenter.showsBack());
    EXPECT_EQ(presenter.header(), u"LIVE RECORDINGS"_s);

    // The level under this load is still the empty library, so it is the running load, not the row
    // count, that hides the text. Once the playlists arrive the grid has rows, and the text stays
    // hidden for that reason.
    store().openPlaylists(); // a load under way keeps the grid without the text
    EXPECT_TRUE(store().isLoading());
    EXPECT_FALSE(presenter.showsEmptyText());
    EXPECT_TRUE(presenter.showsProgress());
    ASSERT_TRUE(waitUntil([&] { return !store().isLoading(); }));
    EXPECT_FALSE(presenter.showsEmptyText());
}

TEST_F(PlexBrowser, ThePlayingTrackIsMarkedAndOnlyItsRowsChange) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHome());
    presenter.activate(1);
    ASSERT_TRUE(settled(Content::Grid));
    // The presenter keeps an id that matches no row. When the album opens below, its row 1 is
    // track 102 and comes up marked without a second call.
    presenter.setCurrentTrackId(u"102"_s); // not on this level: nothing is marked
    for (int r = 0; r < rows().rowCount(); ++r)
        EXPECT_FALSE(row(r, PlexBrowseRows::IsCurrentRole).toBool());

    presenter.activate(0);
    ASSERT_TRUE(settled(Content::Tracks));
    EXPECT_EQ(row(1, PlexBrowseRows::IsCurrentRole).toBool(), true);
    EXPECT_EQ(row(1, PlexBrowseRows::DurationRole).toString(), QString()); // the speaker instead
    EXPECT_EQ(row(0, PlexBrowseRows::DurationRole).toString(), u"3:00"_s);

    // The spies start after the level is shown, so the change to that level is not counted.
    QSignalSpy changed(&rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&rows(), &QAbstractItemModel::modelReset);
    presenter.setCurrentTrackId(u"101"_s);
    // Moving the mark from row 1 to row 0 announces two changes, first the row that loses it, then
    // the row that gains it. A model reset would give the same picture but make a view rebuild its
    // rows.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 0);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(column(PlexBrowseRows::IsCurrentRole), (QStringList{u"true"_s, u"false"_s, u"false"_s}));
    EXPECT_EQ(column(PlexBrowseRows::DurationRole), (QStringList{QString(), u"4:05"_s, QString()}));

    presenter.setCurrentTrackId(QString()); // nothing plays
    EXPECT_EQ(column(PlexBrowseRows::IsCurrentRole), (QStringList{u"false"_s, u"false"_s, u"false"_s}));
}

TEST_F(PlexBrowser, ATrackTapReportsTheStoresRowWithWhatPlaysIt) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHome());
    // Attached before the levels open, so a play signal sent by a library or album tap would be
    // caught.
    QSignalSpy play(&presenter, &PlexBrowsePresenter::play);
    presenter.activate(1);
    ASSERT_TRUE(settled(Content::Grid));
    presenter.activate(0);
    ASSERT_TRUE(settled(Content::Tracks));
    EXPECT_EQ(play.size(), 0); // opening levels plays nothing

    presenter.activate(1);
    EXPECT_FALSE(store().isLoading()); // a track opens nothing
    ASSERT_EQ(play.size(), 1);
    // The signal carries just a row number. The store then builds the request from it, joining the
    // track with the server address and the token.
    const int tapped = play[0][0].toInt();
    const auto request = store().playRequest(tapped);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->track.id, u"102"_s);
    EXPECT_EQ(request->serverUri, media().base());
    EXPECT_EQ(request->token, u"tok-1"_s);

    // The album has rows 0 to 2, so 3 is the first index past the end: the presenter sends no
    // signal and the store returns no request.
    presenter.activate(3); // past the end
    EXPECT_EQ(play.size(), 1);
    EXPECT_FALSE(store().playRequest(3));
    store().signOut(); // no token: nothing can play
    EXPECT_FALSE(store().playRequest(tapped));
}

TEST_F(PlexBrowser, AFailedHomeLoadShowsTheErrorOverTheSignInPromptAndRetryLoadsAgain) {
    RefusedPort down;
    ASSERT_TRUE(start(down.base()));
    store().loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return presenter.hasError(); }));
    EXPECT_EQ(presenter.errorText(), kBrowseError);
    // With no level to lie over, the error appears on the sign-in page. The saved sign-in is still
    // there, which is why retry() can go straight to Loading.
    EXPECT_EQ(presenter.page(), Page::SignedOut);

    presenter.retry();
    // retry() clears the error before it returns, so the wait below sees a new failure and not the
    // old one.
    EXPECT_FALSE(presenter.hasError());
    EXPECT_EQ(presenter.page(), Page::Loading);
    ASSERT_TRUE(waitUntil([&] { return presenter.hasError(); }));
    EXPECT_EQ(presenter.page(), Page::SignedOut);
}

TEST_F(PlexBrowser, RetryAfterAFailedLevelReloadsTheHomeLevel) {
    Json routes = plexMediaRoutes();
    // Route keys include the query, so this replaces just the album list of library 1 and the home
    // level still loads.
    routes["/library/sections/1/all?type=9"] = PlexFixture::answer(Json::object(), 500);
    ASSERT_TRUE(start({}, routes));
    ASSERT_TRUE(openHome());
    presenter.activate(1);
    ASSERT_TRUE(waitUntil([&] { return presenter.hasError(); }));
    EXPECT_EQ(presenter.content(), Content::Home); // the level below stays under the panel
    EXPECT_FALSE(presenter.showsProgress());

    presenter.retry();
    EXPECT_FALSE(presenter.hasError());
    ASSERT_TRUE(settled(Content::Home));
    // requestsTo() also counts longer paths that begin with the given one, here
    // /library/sections/1/all?type=9.
    EXPECT_EQ(media().requestsTo(u"/library/sections"_s).size(), 3); // home, the library, home again
}

} // namespace
