// The library views' presenters without rendering: row titles, subtitles and count formats, the
// tiles rows begin with, a song row's state from the window's actions (only the rows it touches
// change), the rows list's state line, the hub tiles and their collage art, a collage cell's way
// through its candidates, the hub's search fed by the window's text, and the browser's pages.
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/library/MrlActions.h"
#include "Marlune/library/MrlBrowser.h"
#include "Marlune/library/MrlHub.h"
#include "Marlune/library/MrlRowTexts.h"
#include "Marlune/library/MrlRowsModel.h"
#include "Marlune/library/MrlRules.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/FakeHttpClient.h"

#include "SubsonicReply.h"
#include "TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

namespace {

// The locale is fixed so that the expected digit grouping does not depend on the machine running
// the tests: 1500 is "1,500" here and "1.500" in the German case below.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
// Two spaces stand on each side of the dot. The separator is expected only between two parts that
// are both present, so a subtitle of one part has none.
const QString kDot = u"  \u00B7  "_s;

// Fills the leading members of Channel by position, the third left empty. The id also ends the
// stream address, so songs with different ids differ in their addresses too. Leaving out catName
// gives a row with a title alone.
Channel song(const QString &id, const QString &name, const QString &catName = {}) {
    return {id, name, {}, catName, u"http://music.example.com/rest/stream.view?id="_s + id};
}

// Reads a top-level row through data(), as a view would, so the checks cover what the model hands
// out and not its inner state.
QVariant role(const MrlRowsModel &rows, int row, int role) {
    return rows.data(rows.index(row), role);
}

TEST(LibraryRowTexts, TitlesAndCountsFollowTheirRules) {
    struct Case {
        QString shown;
        QString expected;
    };
    // An expected {} is a null QString. QString compares null and empty as equal, so these cases
    // ask for no visible text and accept either form. Counts of 0 drop their part: genre counts 0
    // and 3 give "3 albums" with no separator in front.
    const Case cases[] = {
        {artistTitle({u"a"_s, {}, 0}), u"(unknown artist)"_s},
        {artistSubtitle({u"a"_s, u"X"_s, 0}), {}},
        {artistSubtitle({u"a"_s, u"X"_s, 1}), u"1 album"_s},
        // The artist list is not localised: plain digits.
        {artistSubtitle({u"a"_s, u"X"_s, 1234}), u"1234 albums"_s},
        {albumTitle({u"b"_s, {}, u"Someone"_s, {}}), u"(untitled album)"_s},
        {albumSubtitle({u"b"_s, u"B"_s, {}, {}}), {}},
        {genreSubtitle({u"Jazz"_s, 1, 2}, kEnglish), u"1 song"_s + kDot + u"2 albums"_s},
        {genreSubtitle({u"Jazz"_s, 0, 3}, kEnglish), u"3 albums"_s},
        {genreSubtitle({u"Jazz"_s, 0, 0}, kEnglish), {}},
        {genreSubtitle({u"Jazz"_s, 1500, 1}, kEnglish), u"1,500 songs"_s + kDot + u"1 album"_s},
        {genreSubtitle({u"Jazz"_s, 1500, 0}, QLocale(QLocale::German)), u"1.500 songs"_s},
        {mixSubtitle({u"m"_s, u"Mix"_s, {}, 1, {}}, kEnglish), u"1 song"_s},
        {mixSubtitle({u"m"_s, u"Mix"_s, u"Late night"_s, 12, {}}, kEnglish),
         u"Late night"_s + kDot + u"12 songs"_s},
        {mixSubtitle({u"m"_s, u"Mix"_s, u"Late night"_s, 0, {}}, kEnglish), u"Late night"_s},
        {songAccessibleLabel(song(u"mrl-1"_s, u"Intro"_s)), u"Intro"_s},
        {songAccessibleLabel(song(u"mrl-1"_s, u"Intro"_s, u"A  \u00B7  B"_s)), u"Intro, A  \u00B7  B"_s},
        {songPlayHint(false, true), u"Plays this song, then the rest of the list."_s},
        {songPlayHint(true, true), u"Playing. Activate to stop."_s},
        {songPlayHint(true, false), u"Paused. Activate to stop."_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.shown, c.expected);
}

TEST(LibraryRowTexts, RowsBeginWithTheirOwnTiles) {
    // The values are, in order, whether the tile shows a cover, the cover's address, the glyph,
    // and whether the tile is round. The artist tile is the one round tile among these.
    EXPECT_EQ(artistTile(), (MrlRowTile{false, {}, u"person.fill"_s, true}));
    EXPECT_EQ(genreTile(), (MrlRowTile{false, {}, u"guitars.fill"_s, false}));
    // An album without a cover still shows a cover tile: its placeholder, and no request.
    EXPECT_EQ(albumTile({u"b"_s, u"B"_s, {}, {}}), (MrlRowTile{true, {}, u"music.note"_s, false}));
    // A mix without a cover shows a glyph tile instead.
    EXPECT_EQ(mixTile({u"m"_s, u"M"_s, {}, 0, {}}), (MrlRowTile{false, {}, u"sparkles"_s, false}));
    // With an address the mix turns into a cover tile but keeps its "sparkles" glyph, so the first
    // value, not the glyph, tells the two forms apart.
    EXPECT_EQ(mixTile({u"m"_s, u"M"_s, {}, 0, u"http://c/1"_s}),
              (MrlRowTile{true, u"http://c/1"_s, u"sparkles"_s, false}));
}

TEST(LibraryRowTexts, TheRowsListShowsOneStateLineAtMost) {
    using K = MrlStateRow::Kind;
    // Typed as an optional so that it can stand in the same table column as std::nullopt.
    const std::optional<QString> failed = u"HTTP 500"_s;
    struct Case {
        bool isLoading, hasRows;
        int count;
        std::optional<QString> error;
        bool isSearching;
        // A default MrlStateRow means that no line is shown. Read together, the cases rank the
        // inputs: existing rows suppress the line, a load without rows shows progress, an error
        // without rows shows its text, and an empty result that did load says so, in other words
        // while searching.
        MrlStateRow expected;
    } const cases[] = {
        {false, false, 0, std::nullopt, false, {}},               // nothing loaded yet
        {true, false, 0, std::nullopt, false, {K::progress, {}}}, // first load
        {true, true, 0, std::nullopt, false, {K::progress, {}}},  // reload of an empty page
        {true, true, 5, std::nullopt, false, {}},                 // reload keeps the rows alone
        {false, true, 0, std::nullopt, false, {K::message, u"Nothing here yet."_s}},
        {false, true, 0, std::nullopt, true, {K::message, u"No matches."_s}},
        {false, false, 0, failed, false, {K::message, u"Couldn't reach the server: HTTP 500"_s}},
        {false, true, 0, failed, false, {K::message, u"Couldn't reach the server: HTTP 500"_s}},
        {false, true, 3, failed, false, {}}, // rows shown hide the error
    };
    // The cases carry no names, so the inputs are streamed into the failure message to tell which
    // one broke.
    for (const Case &c : cases)
        EXPECT_EQ(rowsListState(c.isLoading, c.hasRows, c.count, c.error, c.isSearching), c.expected)
            << c.isLoading << c.hasRows << c.count << c.isSearching;

    // The header needs both a title and at least one result; taking away either one hides it.
    EXPECT_TRUE(showsResultsHeader(u"Song results"_s, true, 2));
    EXPECT_FALSE(showsResultsHeader(u"Song results"_s, true, 0));
    EXPECT_FALSE(showsResultsHeader({}, true, 2));
    // Play and shuffle need the "songs" kind, at least one row and a false last argument. The
    // three calls after this one each break one of these conditions, so each condition is shown to
    // matter by itself.
    EXPECT_TRUE(showsPlayShuffle(u"songs"_s, 1, false));
    EXPECT_FALSE(showsPlayShuffle(u"songs"_s, 1, true));
    EXPECT_FALSE(showsPlayShuffle(u"songs"_s, 0, false));
    EXPECT_FALSE(showsPlayShuffle(u"albums"_s, 4, false));
}

TEST(LibraryHub, TilesAreTheSixDestinationsInOrder) {
    const QList<MrlHubTile> &tiles = hubTiles();
    // Must stop the test on a wrong size, because the checks below index up to tiles[5].
    ASSERT_EQ(tiles.size(), 6);
    QStringList titles;
    for (int i = 0; i < tiles.size(); ++i) {
        // A tile's number equals its position. Callers rely on that: openTile(1) opens Albums, and
        // hubTileArt(1, ...) gives the art of the same tile, so reordering the tiles without
        // renumbering them would mix up pages and pictures.
        EXPECT_EQ(tiles[i].raw, i);
        // QColor's alpha runs from 0 to 255, so this asks for fully opaque tints.
        EXPECT_EQ(tiles[i].tint.alpha(), 255);
        titles << tiles[i].title;
    }
    EXPECT_EQ(titles, (QStringList{u"Artists"_s, u"Albums"_s, u"Songs"_s, u"Genres"_s, u"Mixes"_s,
                                   u"Recently Added"_s}));
    EXPECT_EQ(tiles[1].subtitle, u"All albums, A\u2013Z"_s);
    EXPECT_EQ(tiles[1].destination, MrlDest::Kind::albums);
    EXPECT_EQ(tiles[5].destination, MrlDest::Kind::recent);
    EXPECT_EQ(tiles[4].tint, QColor(255, 111, 181));
    EXPECT_EQ(hubTileAccessibleLabel(tiles[0]), u"Artists. Browse by artist"_s);
}

TEST(LibraryHub, CollageCellsStartAtTheirOwnPositionAndStepByFive) {
    // Candidates are picked by a remainder of the number of URLs, so an empty list has to be
    // handled apart from that. The result is then no cells at all, not four empty ones.
    EXPECT_TRUE(hubTileArt(3, {}).isEmpty());
    // One URL: every cell of every tile tries that one.
    EXPECT_EQ(hubTileArt(5, {u"only"_s}), QList<QStringList>(4, QStringList{u"only"_s}));

    // Each string is its own position in the list, so the expected lists below read directly as
    // the indexes that were picked.
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QString::number(i);
    // Tile 1 (Albums): cells start at 4, 5, 6, 7; with n = 10 a stride of 5 alternates two URLs.
    const QList<QStringList> albums = hubTileArt(1, ten);
    ASSERT_EQ(albums.size(), 4);
    EXPECT_EQ(albums[0],
              (QStringList{u"4"_s, u"9"_s, u"4"_s, u"9"_s, u"4"_s, u"9"_s, u"4"_s, u"9"_s, u"4"_s, u"9"_s}));
    // The last cell of tile 1 starts at (1 * 4 + 3) mod 10 = 7, and one step of 5 gives 12 mod 10
    // = 2.
    EXPECT_EQ(albums[3].first(), u"7"_s);
    EXPECT_EQ(albums[3].at(1), u"2"_s);

    QStringList seven;
    for (int i = 0; i < 7; ++i)
        seven << QString::number(i);
    // Tile 5: start (5 * 4 + b) mod 7 = 6, 0, 1, 2; n entries, every URL once when 5 and n are coprime.
    const QList<QStringList> recent = hubTileArt(5, seven);
    // Traced with n = 7: 6, then 11 mod 7 = 4, 9 mod 7 = 2, 7 mod 7 = 0, 5, 10 mod 7 = 3 and 8 mod
    // 7 = 1. The first cell therefore reaches all seven URLs before it would repeat one.
    EXPECT_EQ(recent[0], (QStringList{u"6"_s, u"4"_s, u"2"_s, u"0"_s, u"5"_s, u"3"_s, u"1"_s}));
    EXPECT_EQ(recent[2].first(), u"1"_s);
}

TEST(LibraryHub, ACellTriesItsFirstFourCandidatesInOrder) {
    MrlCoverCandidates cell;
    QSignalSpy changed(&cell, &MrlCoverCandidates::currentChanged);
    // The empty second entry uses up one of the four places: the cell considers "a", the empty
    // one, "c" and "d", which leaves "e" outside the limit although just three addresses get
    // tried.
    cell.setCandidates({u"a"_s, {}, u"c"_s, u"d"_s, u"e"_s});
    EXPECT_EQ(cell.current(), u"a"_s);
    // Failures are matched by address, not by arrival, since a report can come in after the cell
    // has moved on. Counting each report would skip a candidate that had not been tried.
    cell.failed(u"stale"_s); // an older address failing late moves nothing
    EXPECT_EQ(cell.current(), u"a"_s);
    cell.failed(u"a"_s);
    EXPECT_EQ(cell.current(), u"c"_s); // the empty one is skipped
    cell.failed(u"c"_s);
    EXPECT_EQ(cell.current(), u"d"_s);
    cell.failed(u"d"_s);
    EXPECT_EQ(cell.current(), QString()); // the fifth is never tried

    // New art keeping the first address keeps the cell as it is; a new first address starts over.
    changed.clear();
    // The cell has used up its candidates at this point and shows nothing. Getting the same first
    // address again emits no signal, so new art does not by itself send it back to an address that
    // already failed.
    cell.setCandidates({u"a"_s, u"x"_s});
    EXPECT_EQ(changed.size(), 0);
    cell.setCandidates({u"z"_s, u"a"_s});
    EXPECT_EQ(cell.current(), u"z"_s);
}

// Gives each test its own fake client, clock, configured store and actions. Configuring sends no
// request, so the tests can count pending requests from zero.
class LibraryViewModels : public ::testing::Test {
protected:
    LibraryViewModels() { store.configure(u"music.example.com"_s, u"alice"_s, u"pw"_s); }
    // Answers a pending request with status 200 and no headers. An answered request leaves the
    // pending list and later ones move down, which is why successive answers often use index 0
    // again.
    void answer(int index, const QByteArray &body) { http.respond(index, HttpResponse{200, {}, body}); }
    // Declared before the store, which sends through it. Members are destroyed in reverse order,
    // so the client outlives the store.
    FakeHttpClient http;
    FakeClock clock;
    MarluneServerStore store{http, MrlFallbackLogin{}};
    MrlActions actions;
};

TEST_F(LibraryViewModels, SongRowsFollowThePlayingSongAndFavouritesRowByRow) {
    MrlRowsModel rows;
    // In Fatal mode the tester aborts as soon as the model's signals and its row data disagree, so
    // each change below is also checked for consistency with the model rules of Qt.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // "mrl-1" stands in rows 0 and 2 on purpose: one id may mark several rows.
    rows.setRows(MrlRows{QList<Channel>{song(u"mrl-1"_s, u"One"_s), song(u"mrl-2"_s, u"Two"_s, u"Artist"_s),
                                        song(u"mrl-1"_s, u"One again"_s)}});
    // Attached before the spy is made, so signals from attaching are not counted with those of the
    // later changes.
    rows.setActions(&actions);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);

    actions.setCurrentId(u"mrl-2"_s);
    ASSERT_EQ(changed.size(), 1); // only the row of the new current song
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_TRUE(role(rows, 1, MrlRowsModel::IsCurrentRole).toBool());
    EXPECT_FALSE(role(rows, 0, MrlRowsModel::IsCurrentRole).toBool());
    EXPECT_EQ(role(rows, 1, MrlRowsModel::PlayItemLabelRole), u"Stop"_s);
    EXPECT_EQ(role(rows, 1, MrlRowsModel::PlayItemSymbolRole), u"stop.fill"_s);
    EXPECT_EQ(role(rows, 0, MrlRowsModel::PlayItemLabelRole), u"Play"_s);
    // Nothing has called setPlaying() yet, so this also shows that new actions count a current
    // song as playing.
    EXPECT_EQ(role(rows, 1, MrlRowsModel::PlayHintRole), u"Playing. Activate to stop."_s);
    EXPECT_EQ(role(rows, 1, MrlRowsModel::AccessibleLabelRole), u"Two, Artist"_s);

    changed.clear();
    // Pausing leaves the song current. Its hint changes from "Playing" to "Paused", so that row
    // has to be announced again and the others need not be.
    actions.setPlaying(false);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(role(rows, 1, MrlRowsModel::PlayHintRole), u"Paused. Activate to stop."_s);

    // Moving to a song that stands twice in the list updates the old row and both new ones.
    changed.clear();
    // The signals are one for row 1, which stops being current, and one each for rows 0 and 2,
    // which become current.
    actions.setCurrentId(u"mrl-1"_s);
    EXPECT_EQ(changed.size(), 3);
    EXPECT_TRUE(role(rows, 0, MrlRowsModel::IsCurrentRole).toBool());
    EXPECT_TRUE(role(rows, 2, MrlRowsModel::IsCurrentRole).toBool());
    // Only an exact id is current.
    actions.setCurrentId(u"mrl-"_s);
    // "mrl-" is a prefix of the ids in this list, so a comparison by prefix would have marked
    // these rows.
    EXPECT_FALSE(role(rows, 0, MrlRowsModel::IsCurrentRole).toBool());

    // This song is built without the "Artist" text that row 1 carries, and the row still matches:
    // the favourite key does not depend on catName.
    actions.setFavorites({channelFavoriteKey(song(u"mrl-2"_s, u"Two"_s))});
    EXPECT_TRUE(role(rows, 1, MrlRowsModel::IsFavoriteRole).toBool());
    EXPECT_FALSE(role(rows, 0, MrlRowsModel::IsFavoriteRole).toBool());
    EXPECT_EQ(role(rows, 1, MrlRowsModel::FavoriteItemLabelRole), u"Remove from Favorites"_s);
    EXPECT_EQ(role(rows, 1, MrlRowsModel::FavoriteItemSymbolRole), u"star.slash"_s);
    EXPECT_EQ(role(rows, 0, MrlRowsModel::FavoriteItemLabelRole), u"Add to Favorites"_s);
}

TEST_F(LibraryViewModels, ItemRowsShowTheirTextsAndTiles) {
    MrlRowsModel rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    rows.setRows(MrlRows{QList<MrlArtist>{{u"ar-1"_s, {}, 1}, {u"ar-2"_s, u"Band"_s, 0}}});
    EXPECT_EQ(role(rows, 0, MrlRowsModel::TitleRole), u"(unknown artist)"_s);
    EXPECT_EQ(role(rows, 0, MrlRowsModel::SubtitleRole), u"1 album"_s);
    EXPECT_EQ(role(rows, 1, MrlRowsModel::SubtitleRole), QString());
    EXPECT_TRUE(role(rows, 0, MrlRowsModel::TileCircleRole).toBool());
    EXPECT_EQ(role(rows, 0, MrlRowsModel::TileGlyphRole), u"person.fill"_s);
    // The same model goes from artists to albums with the tester still attached, so the roles must
    // follow the kind of list held now and keep nothing of the artist tiles.
    rows.setRows(MrlRows{QList<MrlAlbum>{{u"al-1"_s, u"Blue"_s, u"Band"_s, u"http://c/al-1"_s}}});
    EXPECT_TRUE(role(rows, 0, MrlRowsModel::TileIsCoverRole).toBool());
    EXPECT_EQ(role(rows, 0, MrlRowsModel::TileURLRole), u"http://c/al-1"_s);
    EXPECT_EQ(role(rows, 0, MrlRowsModel::SubtitleRole), u"Band"_s);
}

// A new list of the same kind replaces the rows with inserts, removes and dataChanged (never a
// reset), so the list view keeps its items; the model's rows end up exactly the new list, and a
// row kept across the change keeps its place in the view.
TEST(LibraryRowsModel, ANewListOfTheSameKindChangesOnlyTheRowsThatDiffer) {
    struct Case {
        const char *name;
        QStringList before, after;
        // These count signals, not rows. "grown at the end" adds two rows in one insert, and
        // "renamed rows" reports its two neighbouring rows in one dataChanged.
        int removes, inserts, changes;
        QString follow; // a row that stays, followed by a persistent index
    };
    // For the repeated ids, going from a, a, b to a, b, a, b takes one insert: the leading a and
    // the trailing a, b stay, and a new b goes in at position 1. The followed last b moves from
    // row 2 to row 3.
    const QList<Case> cases{
        {"same list", {u"a"_s, u"b"_s, u"c"_s}, {u"a"_s, u"b"_s, u"c"_s}, 0, 0, 0, u"b"_s},
        {"grown at the end", {u"a"_s, u"b"_s}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, 0, 1, 0, u"b"_s},
        {"cut back to a first page", {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, {u"a"_s, u"b"_s}, 1, 0, 0, u"a"_s},
        {"one added in the middle", {u"a"_s, u"c"_s}, {u"a"_s, u"b"_s, u"c"_s}, 0, 1, 0, u"c"_s},
        {"one gone from the middle", {u"a"_s, u"b"_s, u"c"_s}, {u"a"_s, u"c"_s}, 1, 0, 0, u"c"_s},
        {"a new first row", {u"b"_s, u"c"_s}, {u"a"_s, u"b"_s, u"c"_s}, 0, 1, 0, u"c"_s},
        {"renamed rows",
         {u"a"_s, u"b*"_s, u"c*"_s, u"d"_s},
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
         0,
         0,
         1,
         u"d"_s},
        {"all different", {u"a"_s, u"b"_s}, {u"x"_s, u"y"_s, u"z"_s}, 1, 1, 0, {}},
        {"repeated ids", {u"a"_s, u"a"_s, u"b"_s}, {u"a"_s, u"b"_s, u"a"_s, u"b"_s}, 0, 1, 0, u"b"_s},
        {"to empty", {u"a"_s, u"b"_s}, {}, 1, 0, 0, {}},
    };
    // "b*" is album b under another name.
    const auto albums = [](const QStringList &ids) {
        QList<MrlAlbum> list;
        for (const QString &id : ids) {
            // "b*" gives the key "b" and the name "Old b", while "b" gives the same key and "Album
            // b". An equal id with different contents must be reported as a change, not as a
            // remove and an insert.
            const QString key = id.chopped(id.endsWith(u'*') ? 1 : 0);
            list.append({key, id.endsWith(u'*') ? u"Old "_s + key : u"Album "_s + key, {}, {}});
        }
        return list;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MrlRowsModel rows;
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The first list goes in before the spies exist, so filling the model is not counted.
        rows.setRows(MrlRows{albums(c.before)});
        QPersistentModelIndex followed;
        // The last match is taken because ids may repeat; the check after the change looks up the
        // last match too. A case without a row to follow leaves the index invalid and skips those
        // checks.
        if (!c.follow.isEmpty()) followed = rows.index(int(c.before.lastIndexOf(c.follow)));
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);

        rows.setRows(MrlRows{albums(c.after)});
        EXPECT_EQ(resets.size(), 0);
        EXPECT_EQ(removed.size(), c.removes);
        EXPECT_EQ(inserted.size(), c.inserts);
        EXPECT_EQ(changed.size(), c.changes);
        ASSERT_TRUE(rows.rows());
        // Signal counts alone would not show that the right rows ended up in the right places, so
        // the contents are compared as well.
        EXPECT_EQ(std::get<QList<MrlAlbum>>(*rows.rows()), albums(c.after));
        if (!c.follow.isEmpty()) {
            // Qt moves a persistent index along with inserts and removes and invalidates it when
            // its row goes. In "a new first row" the index of c moves from row 1 to row 2.
            ASSERT_TRUE(followed.isValid());
            EXPECT_EQ(followed.data(MrlRowsModel::RowIdRole).toString(), c.follow);
            EXPECT_EQ(followed.row(), c.after.lastIndexOf(c.follow));
        }
    }

    // Another kind of list, or none, is a new result: the model resets.
    MrlRowsModel rows;
    // The artist below also has the id "a", which shows that the kind of the list decides on a
    // reset, not the ids in it.
    rows.setRows(MrlRows{albums({u"a"_s})});
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    rows.setRows(MrlRows{QList<MrlArtist>{{u"a"_s, u"A"_s, 1}}});
    rows.setRows(std::nullopt);
    EXPECT_EQ(resets.size(), 2);
}

TEST_F(LibraryViewModels, SongRequestsCarryTheListAndThePosition) {
    qRegisterMetaType<QList<Channel>>();
    MrlRowsModel rows;
    QList<Channel> songs;
    for (int i = 0; i < 30; ++i)
        songs << song(u"mrl-%1"_s.arg(i), u"Song %1"_s.arg(i));
    rows.setRows(MrlRows{songs});
    QList<Channel> played;
    // No request carries -1, so this value still standing afterwards means that no play request
    // came.
    int start = -1;
    QObject::connect(&actions, &MrlActions::playQueueRequested, [&](const QList<Channel> &s, int i) {
        played = s;
        start = i;
    });
    QList<Channel> next, queued, toggled;
    QObject::connect(&actions, &MrlActions::playNextRequested, [&](const Channel &c) { next << c; });
    QObject::connect(&actions, &MrlActions::addToQueueRequested, [&](const Channel &c) { queued << c; });
    QObject::connect(&actions, &MrlActions::toggleFavoriteRequested, [&](const Channel &c) { toggled << c; });

    actions.playSong(&rows, 7);
    EXPECT_EQ(played, songs);
    EXPECT_EQ(start, 7);
    // Playing all sends the list with position 0. Shuffling also starts at 0, but sends the songs
    // in another order.
    actions.playAll(&rows);
    EXPECT_EQ(start, 0);
    actions.shuffleAll(&rows);
    EXPECT_EQ(start, 0);
    EXPECT_NE(played, songs); // 30! orders: the same one comes back by chance practically never
    QList<Channel> sorted = played;
    std::sort(sorted.begin(), sorted.end(), [](const Channel &a, const Channel &b) {
        // The number starts at the sixth character: "Song 12" gives 12. Sorting by number restores
        // the list order, where sorting by text would put "Song 10" before "Song 2". Equality
        // afterwards shows that shuffling neither lost nor repeated a song.
        return a.name.mid(5).toInt() < b.name.mid(5).toInt();
    });
    EXPECT_EQ(sorted, songs);

    // The positions still find the songs in their first order, so shuffling reordered the list it
    // sent out and not the rows of the model.
    actions.playNext(&rows, 3);
    actions.addToQueue(&rows, 4);
    actions.toggleFavorite(&rows, 5);
    EXPECT_EQ(next, QList<Channel>{songs[3]});
    EXPECT_EQ(queued, QList<Channel>{songs[4]});
    EXPECT_EQ(toggled, QList<Channel>{songs[5]});

    // Rows that are not songs, or positions past the end, ask for nothing.
    start = -1;
    // The positions run from 0 to 29, so 30 is the first one past the end.
    actions.playSong(&rows, 30);
    rows.setRows(MrlRows{QList<MrlAlbum>{{u"al"_s, u"A"_s, {}, {}}}});
    actions.playSong(&rows, 0);
    actions.playAll(&rows);
    actions.playNext(&rows, 0);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(next.size(), 1);
}

TEST_F(LibraryViewModels, HubArtChangesReachTheTilesInPlace) {
    MrlHubModel tiles(store);
    QAbstractItemModelTester tester(&tiles, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(tiles.data(tiles.index(0), MrlHubModel::ArtRole).toList().size(), 0);
    QSignalSpy changed(&tiles, &QAbstractItemModel::dataChanged);
    store.loadHub();
    ASSERT_EQ(http.pendingCount(), 1);
    EXPECT_EQ(QUrlQuery(http.pending(0).url).queryItemValue(u"type"_s), u"random"_s);
    Json albums = Json::array();
    for (int i = 0; i < 10; ++i)
        albums.push_back(Json{{"id", "al-" + std::to_string(i)}, {"coverArt", "al-" + std::to_string(i)}});
    answer(0, subsonicEnvelope({{"albumList2", {{"album", albums}}}}));
    // One signal spans rows 0 to 5, because new art can change the collage of any tile; the tiles
    // themselves stay in place.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 5);
    const QVariantList art = tiles.data(tiles.index(2), MrlHubModel::ArtRole).toList();
    // Four cells are needed before the first one is read. Tile 2 must get the same candidates that
    // hubTileArt() works out for it from the store's art.
    ASSERT_EQ(art.size(), 4);
    EXPECT_EQ(art[0].toStringList(), hubTileArt(2, store.hubArt()).first());
}

TEST_F(LibraryViewModels, TheHubAsksAgainOnEveryShowingUntilItsArtAndCountsLoad) {
    MrlHubPage hub(store, clock);
    // A lambda without a return value, as the ASSERT macros need. It relies on the order of the
    // load: the status call goes out after the art request has ended, even in failure, so each
    // request is found at index 0.
    const auto failBoth = [&] {
        ASSERT_EQ(http.pendingCount(), 1);
        http.respond(0, HttpError{}); // the art: no server reachable yet
        ASSERT_EQ(http.pendingCount(), 1);
        EXPECT_EQ(http.pending(0).url.path(), u"/marlune/v1/status"_s);
        http.respond(0, HttpError{});
    };
    hub.shown();
    failBoth();
    EXPECT_TRUE(store.hubArt().isEmpty());
    EXPECT_FALSE(store.hasCounts());

    // Shown again while that load runs: nothing more is asked.
    hub.shown();
    hub.shown();
    ASSERT_EQ(http.pendingCount(), 1);
    answer(0, subsonicEnvelope({{"albumList2", {{"album", Json::array({Json{{"id", "al-1"}}})}}}}));
    ASSERT_EQ(http.pendingCount(), 1);
    http.respond(0, HttpError{}); // the counts fail once more
    // An album with an id and no cover entry still counts as art, so the next showing has the
    // counts alone left to ask for.
    EXPECT_EQ(store.hubArt().size(), 1);
    EXPECT_FALSE(store.hasCounts());

    // Only what is missing is asked for.
    hub.shown();
    ASSERT_EQ(http.pendingCount(), 1);
    EXPECT_EQ(http.pending(0).url.path(), u"/marlune/v1/status"_s);
    http.respond(0, HttpResponse{200, {}, R"({"tracks": 12, "artists": 3, "albums": 4})"});
    // The reply's "tracks" becomes the first count, followed by artists and albums. With both
    // parts loaded, the next showing sends nothing.
    EXPECT_EQ(store.counts(), (MrlCounts{12, 3, 4}));
    hub.shown();
    EXPECT_EQ(http.pendingCount(), 0);
}

TEST_F(LibraryViewModels, TheHubSearchesTheWindowsTextOnlyAfterItChanges) {
    MrlHubPage hub(store, clock);
    hub.setHasPaperQuery(true);
    // Set before the hub is shown: this text is where later changes are measured from, not a
    // search to run.
    hub.setPaperQuery(u"already typed"_s);
    hub.shown();
    ASSERT_EQ(http.pendingCount(), 1); // the hub art, nothing for the text present when shown
    EXPECT_EQ(hub.search()->query(), QString());
    EXPECT_FALSE(hub.showsResults());

    QSignalSpy results(&hub, &MrlHubPage::showsResultsChanged);
    hub.setPaperQuery(u"caf"_s);
    EXPECT_EQ(hub.search()->query(), u"caf"_s);
    EXPECT_TRUE(hub.showsResults());
    // At least one signal is asked for, because the test is about the change being announced and
    // not about how often.
    EXPECT_GE(results.size(), 1);
    // The search waits for the typing to pause. Moving the fake clock by the whole delay sends it
    // at once, and it lands at index 1 because the art request is still unanswered at index 0.
    clock.advance(MrlSearch::kDebounce);
    ASSERT_EQ(http.pendingCount(), 2);
    EXPECT_EQ(QUrlQuery(http.pending(1).url).queryItemValue(u"query"_s), u"caf"_s);

    // Without the window's text, only the hub's own field searches.
    MrlHubPage own(store, clock);
    own.shown();
    own.setPaperQuery(u"ignored"_s);
    EXPECT_EQ(own.search()->query(), QString());
}

TEST_F(LibraryViewModels, TheBrowserPromptsUntilAnAddressAndOpensPagesWithTheActions) {
    // The fixture's store already has an address, so a second one is made to show the state before
    // any is set.
    MarluneServerStore empty{http, MrlFallbackLogin{}};
    MrlBrowser browser;
    browser.setClock(clock);
    browser.setActions(&actions);
    browser.setStore(&empty);
    EXPECT_FALSE(browser.isConfigured());
    ASSERT_NE(browser.hub(), nullptr);
    QSignalSpy configured(&browser, &MrlBrowser::isConfiguredChanged);
    // The store is configured after the browser got it, so the browser has to follow the store's
    // changes and not just read it once.
    empty.configure(u"music.example.com"_s, {}, {});
    EXPECT_TRUE(browser.isConfigured());
    EXPECT_EQ(configured.size(), 1);
    EXPECT_EQ(browser.hub()->search()->rows()->actions(), &actions);

    MrlListPageModel *albums = browser.openTile(1);
    ASSERT_NE(albums, nullptr);
    EXPECT_EQ(albums->dest(), MrlDest::list(MrlDest::Kind::albums));
    EXPECT_EQ(albums->rows()->actions(), &actions);
    // Six tiles are numbered 0 to 5, so 6 is the first number without a page.
    EXPECT_EQ(browser.openTile(6), nullptr);

    // The rows are put in by hand, so opening one needs no server reply. The id and name of the
    // row become the destination of the new page.
    albums->rows()->setRows(MrlRows{QList<MrlAlbum>{{u"al-7"_s, u"Blue"_s, {}, {}}}});
    MrlListPageModel *album = browser.openRow(albums->rows(), 0);
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(album->dest(), MrlDest::album(u"al-7"_s, u"Blue"_s));
    EXPECT_EQ(album->search()->rows()->actions(), &actions);
    EXPECT_EQ(browser.openRow(albums->rows(), 1), nullptr);

    QSignalSpy gone(album, &QObject::destroyed);
    browser.release(album);
    // An object passed to deleteLater() goes when its DeferredDelete event is delivered. No event
    // loop runs here, so the event is sent by hand; the null receiver means the events of all
    // objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gone.size(), 1);
}

} // namespace
