// The personal library against a real Subsonic-compatible server (the packaged supysonic), started
// once for this program on 127.0.0.1 with its configuration, database and a generated library of
// tagged silent songs in a temporary folder: browsing, search, genres, paging, stream addresses
// that serve the stored file and play through the song queue, covers, and logins.
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/library/MrlListPageModel.h"
#include "Marlune/library/MrlSearch.h"
#include "Marlune/model/LogoSession.h"
#include "Marlune/model/RemoteImage.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/playback/QueuePlayer.h"
#include "Marlune/playback/VlcEngine.h"

#include "SupysonicServer.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// libVLC's file output keeps the song's format: 22050 Hz, mono, 16-bit.
constexpr qint64 kOneSecondOfSong = 22050 * 2;

// Every test gets its own HTTP client and store, while the server is one shared instance. The
// store's initializer asks for the server's login, so the server is needed as soon as a fixture is
// constructed, before SetUp runs.
class AgainstSupysonic : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a server that did not
        // start is reported with its own reason instead of a row of failed requests.
        ASSERT_TRUE(server().failure().isEmpty()) << server().failure().toStdString();
        // The packaged server knows only the plain password login: the fallback login drives it.
        store.configure(server().baseURL(), {}, {});
    }
    static Supysonic &server() { return Supysonic::shared(); }

    // Row must be the type that the destination yields, since std::get throws on any other
    // alternative. A failed load is recorded as a non-fatal failure and gives an empty list, so
    // callers check the size before they index into it.
    template <class Row> QList<Row> load(const MrlDest &dest) {
        const auto rows = runTask(store.load(dest));
        EXPECT_TRUE(rows) << serverErrorText(rows.error()).toStdString();
        return rows ? std::get<QList<Row>>(*rows) : QList<Row>{};
    }
    // Loads a page and waits for it to settle.
    static void settle(MrlListPageModel &page) {
        // The wait below relies on load() having raised isLoading by the time it returns;
        // otherwise it would end before the request had run.
        page.load();
        // An ASSERT leaves only this helper, not the calling test, which goes on with its own
        // checks.
        ASSERT_TRUE(waitUntil([&] { return !page.isLoading(); }, kEventTimeout));
        ASSERT_FALSE(page.hasError()) << page.error().toStdString();
    }
    static QString rowText(MrlListPageModel &page, int row, int role = MrlRowsModel::NameRole) {
        return page.rows()->data(page.rows()->index(row), role).toString();
    }
    // Gives the first row with that name, or -1 when there is none.
    static int rowNamed(MrlListPageModel &page, const QString &name) {
        for (int i = 0; i < page.rows()->count(); ++i)
            if (rowText(page, i) == name) return i;
        return -1;
    }

    // Declared before the store that is built on it, so it is constructed first and destroyed
    // last.
    HttpClient http;
    MarluneServerStore store{http, server().login()};
};

// Follows the path a user takes: a page's childPage makes the page behind one of its rows, and
// that page loads separately.
TEST_F(AgainstSupysonic, BrowsesFromArtistToAlbumToSongs) {
    MrlListPageModel artists(store, Clock::system(), MrlDest::list(MrlDest::Kind::artists));
    settle(artists);
    // The generated library holds Artist A, Bulk Artist and Café Society.
    EXPECT_EQ(artists.rows()->count(), 3);
    const int bulk = rowNamed(artists, u"Bulk Artist"_s);
    ASSERT_GE(bulk, 0);
    EXPECT_EQ(artists.rows()->data(artists.rows()->index(bulk), MrlRowsModel::AlbumCountRole).toInt(),
              kBulkAlbums);

    // The caller owns the page that childPage returns, hence the unique_ptr.
    std::unique_ptr<MrlListPageModel> artist(artists.childPage(rowNamed(artists, u"Artist A"_s)));
    ASSERT_TRUE(artist);
    EXPECT_EQ(artist->title(), u"Artist A"_s);
    settle(*artist);
    ASSERT_EQ(artist->rows()->count(), 1);
    EXPECT_EQ(rowText(*artist, 0), u"Album One"_s);
    EXPECT_FALSE(artist->canLoadMore());

    std::unique_ptr<MrlListPageModel> album(artist->childPage(0));
    settle(*album);
    const QList<Channel> songs = album->songs();
    ASSERT_EQ(songs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(songs[i].name, u"Song %1"_s.arg(i + 1));
        EXPECT_EQ(songs[i].catName, u"Artist A  \u00B7  Album One"_s);
        EXPECT_TRUE(songs[i].id.startsWith(u"mrl-"_s));
        // With the store's settings unchanged, refreshing a song's channel must give an equal
        // channel, address included.
        EXPECT_EQ(store.refreshedChannel(songs[i]), songs[i]);
    }
    store.applyLibraryFlags(false, true); // the album reloads by itself with the numbers kept
    // While the album reloads its list may be empty; value(0) then gives a default channel with an
    // empty name, so the wait goes on instead of reading past the end.
    ASSERT_TRUE(
        waitUntil([&] { return !album->isLoading() && album->songs().value(0).name == u"01 - Song 1"_s; },
                  kEventTimeout));
}

TEST_F(AgainstSupysonic, SearchFindsAccentedNamesFromTheirStart) {
    // The unfiltered list gives a full first page of 100, so the single hits below come from the
    // search and not from a small library.
    EXPECT_EQ(load<MrlAlbum>(MrlDest::list(MrlDest::Kind::albums)).size(), 100);
    const auto albums = runTask(store.search(u"Caf"_s, MrlSearchKind::albums));
    ASSERT_TRUE(albums);
    ASSERT_EQ(rowsCount(*albums), 1);
    EXPECT_EQ(std::get<QList<MrlAlbum>>(*albums)[0].name, u"Caf\u00E9 Album \u00E9"_s);
    // The accented letter has to survive the encoding of the request: the whole word finds the
    // artist just as the plain start "Caf" finds the album.
    const auto artists = runTask(store.search(u"Caf\u00E9"_s, MrlSearchKind::artists));
    ASSERT_TRUE(artists);
    ASSERT_EQ(rowsCount(*artists), 1);
    EXPECT_EQ(std::get<QList<MrlArtist>>(*artists)[0].name, u"Caf\u00E9 Society"_s);
    EXPECT_EQ(std::get<QList<MrlArtist>>(*artists)[0].albumCount, 1);

    MrlSearch songs(store, Clock::system(), MrlSearchKind::songs);
    // The spaces around the text must not count, so this finds the same song as "Caf" would.
    songs.run(u" Caf "_s);
    ASSERT_TRUE(waitUntil([&] { return !songs.isLoading(); }, kEventTimeout));
    ASSERT_EQ(songs.rows()->count(), 1);
    EXPECT_EQ(songs.rows()->songs()[0].name, u"Caf\u00E9 Song"_s);
    EXPECT_EQ(songs.rows()->songs()[0].catName, u"Caf\u00E9 Society  \u00B7  Caf\u00E9 Album \u00E9"_s);
}

TEST_F(AgainstSupysonic, GenresWithAnAmpersandOpenTheirSongs) {
    const auto genres = load<MrlGenre>(MrlDest::list(MrlDest::Kind::genres));
    QStringList names;
    for (const MrlGenre &g : genres)
        names << g.name;
    // Compared as an ordered list, so the order of the genres is checked along with their names.
    EXPECT_EQ(names, (QStringList{u"Ambient"_s, u"Jazz"_s, u"Rock & Roll"_s}));
    // In a query string a bare "&" ends the value, so the name has to be encoded for the server to
    // see the whole genre.
    const auto songs = load<Channel>(MrlDest::genre(u"Rock & Roll"_s));
    ASSERT_EQ(songs.size(), 3);
    for (const Channel &song : songs)
        EXPECT_TRUE(song.catName.startsWith(u"Artist A"_s));
}

TEST_F(AgainstSupysonic, AlbumListPagesOnWithoutRepeats) {
    MrlListPageModel albums(store, Clock::system(), MrlDest::list(MrlDest::Kind::albums));
    settle(albums);
    ASSERT_EQ(albums.rows()->count(), 100);
    ASSERT_TRUE(albums.canLoadMore());
    // Showing row 95 of 100 is near enough to the end to start loading the next page.
    albums.rowShown(95);
    // Checked at once, because the wait below would pass straight away if no further load had
    // begun.
    ASSERT_TRUE(albums.loadingMore());
    ASSERT_TRUE(waitUntil([&] { return !albums.loadingMore(); }, kEventTimeout));
    // The bulk albums plus Album One and Café Album é.
    EXPECT_EQ(albums.rows()->count(), kBulkAlbums + 2);
    EXPECT_FALSE(albums.canLoadMore());
    QSet<QString> ids;
    for (int i = 0; i < albums.rows()->count(); ++i)
        ids.insert(rowText(albums, i, MrlRowsModel::RowIdRole));
    // A set drops duplicates, so as many ids as rows means that no album came twice across the
    // page boundary.
    EXPECT_EQ(ids.size(), kBulkAlbums + 2);
    EXPECT_EQ(rowText(albums, 0), u"Album One"_s);
    EXPECT_EQ(rowText(albums, albums.rows()->count() - 1), u"Caf\u00E9 Album \u00E9"_s);
}

TEST_F(AgainstSupysonic, StreamAddressServesTheStoredFileAndItsFacts) {
    const auto songs = load<Channel>(MrlDest::genre(u"Jazz"_s));
    ASSERT_EQ(songs.size(), 1);
    const HttpResult reply = runTask(http.get(QUrl(songs[0].url)));
    ASSERT_TRUE(reply) << reply.error().message().toStdString();
    // The folders have plain names while the tags carry the accents.
    QFile file(server().music(u"Cafe Society/Cafe Album/01.mp3"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Equal bytes show that the address delivers the stored file itself and not a converted copy.
    EXPECT_EQ(reply->body, file.readAll());

    const auto audio = runTask(store.trackAudio(songs[0].id));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codec, u"mp3"_s);
    EXPECT_TRUE(audio->formatLine().startsWith(u"MP3"_s)) << audio->formatLine().toStdString();
}

TEST_F(AgainstSupysonic, SongPlaysThroughTheQueuePlayer) {
    const auto songs = load<Channel>(MrlDest::genre(u"Rock & Roll"_s));
    const auto first =
        std::find_if(songs.cbegin(), songs.cend(), [](const Channel &c) { return c.name == u"Song 1"_s; });
    ASSERT_NE(first, songs.cend());
    const QString audioFile = qEnvironmentVariable("MARLUNE_TEST_AUDIO_FILE");
    // Output left by an earlier song would satisfy the size check below, so it is removed first.
    QFile::remove(audioFile);
    QueuePlayer player(VlcEngine::shared());
    player.append(QUrl(first->url));
    player.play();
    // The one-second song is decoded to the end, then leaves the queue.
    EXPECT_TRUE(waitUntil([&] { return player.items().isEmpty(); }, kEventTimeout));
    // One second is 44100 bytes, so at least 39691 must have been written. A missing file has size
    // 0 and fails here too.
    EXPECT_GT(QFileInfo(audioFile).size(), kOneSecondOfSong * 9 / 10);
    player.removeAll();
    // The engine is shared by the tests, so what this player used is released before the next test
    // starts.
    VlcEngine::shared().waitForReleases();
}

// Read as the image loader reads them (any status, the body decoded), asked over plain http: the
// loader's first try over https would wait on this server until its timeout.
TEST_F(AgainstSupysonic, CoversLoadWhereTheServerHasOne) {
    // With any status accepted, an error reply still delivers its body; a body that is no picture
    // decodes to a null image, as does a failed request.
    const auto image = [this](const QString &url) {
        HttpRequest request{QUrl(url)};
        request.acceptAnyStatus = true;
        const HttpResult reply = runTask(http.send(request));
        return reply ? QImage::fromData(reply->body) : QImage();
    };
    const auto albums = load<MrlAlbum>(MrlDest::list(MrlDest::Kind::albums));
    const auto withCover = std::find_if(albums.cbegin(), albums.cend(),
                                        [](const MrlAlbum &a) { return a.name == u"Album One"_s; });
    ASSERT_NE(withCover, albums.cend());
    const QImage cover = image(withCover->coverURL);
    EXPECT_EQ(cover.size(), QSize(16, 16));
    EXPECT_GT(cover.pixelColor(8, 8).red(), 200);

    const auto cafe = runTask(store.search(u"Caf"_s, MrlSearchKind::albums));
    ASSERT_TRUE(cafe);
    const MrlAlbum missing = std::get<QList<MrlAlbum>>(*cafe).value(0);
    // An empty address would give a null image as well, so the check below says something about
    // the server only when there is an address to ask.
    ASSERT_FALSE(missing.coverURL.isEmpty()); // the album's own id stands in for its cover
    EXPECT_TRUE(image(missing.coverURL).isNull());
}

TEST_F(AgainstSupysonic, LoginTestAndRequestsReportAWrongPassword) {
    // No text and failed false is the result of a login that works.
    EXPECT_EQ(runTask(MarluneServerStore::testLogin(http, server().baseURL(), {}, {}, server().login())),
              (MrlLoginResult{std::nullopt, false}));
    const MrlFallbackLogin wrong{u"dj"_s, u"s3cret "_s}; // what the server would read of an unencoded "&"
    const MrlLoginResult failed =
        runTask(MarluneServerStore::testLogin(http, server().baseURL(), {}, {}, wrong));
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.text, u"Wrong username or password."_s);

    // A second store with the wrong login leaves the fixture's own store as it is.
    MarluneServerStore refused(http, wrong);
    refused.configure(server().baseURL(), {}, {});
    const auto rows = runTask(refused.load(MrlDest::list(MrlDest::Kind::genres)));
    ASSERT_FALSE(rows);
    EXPECT_EQ(serverErrorText(rows.error()), u"Wrong username or password."_s);
}

TEST_F(AgainstSupysonic, RecentlyAddedListsTheNewestAlbums) {
    // Asked as "recent", the server would list only albums played so far.
    const auto albums = load<MrlAlbum>(MrlDest::list(MrlDest::Kind::recent));
    // A full page is expected although no album needs to have been played.
    EXPECT_EQ(albums.size(), MarluneServerStore::kAlbumPageSize);
}

// The login typed in the settings, with no fallback login: the server knows no token logins and
// answers them with error 10, so the store and the connection test turn to the password form.
class AgainstSupysonicWithTypedLogin : public AgainstSupysonic {
protected:
    // Replaces the base SetUp without calling it, so the inherited store stays unconfigured and
    // the test works through typed.
    void SetUp() override {
        ASSERT_TRUE(server().failure().isEmpty()) << server().failure().toStdString();
        // Done before configure, so the login starts from the reset state whatever earlier tests
        // in this process have done.
        MrlLoginForms::resetForTesting();
        typed.configure(server().baseURL(), server().login().user, server().login().pass);
    }
    // Uses the base class's client, which is constructed earlier and outlives it. The empty
    // fallback leaves the typed login as the one way in.
    MarluneServerStore typed{http, MrlFallbackLogin{}};
};

TEST_F(AgainstSupysonicWithTypedLogin, TheConnectionTestBrowsingAndPlayingWork) {
    EXPECT_EQ(runTask(MarluneServerStore::testLogin(http, server().baseURL(), server().login().user,
                                                    server().login().pass, {})),
              (MrlLoginResult{std::nullopt, false}));
    // The password form has to be tried and refused as well: the user sees the wrong-password
    // text, not the server's complaint about token logins.
    const MrlLoginResult wrong = runTask(
        MarluneServerStore::testLogin(http, server().baseURL(), server().login().user, u"nope"_s, {}));
    EXPECT_EQ(wrong, (MrlLoginResult{u"Wrong username or password."_s, true}));

    MrlListPageModel artists(typed, Clock::system(), MrlDest::list(MrlDest::Kind::artists));
    settle(artists);
    std::unique_ptr<MrlListPageModel> artist(artists.childPage(rowNamed(artists, u"Artist A"_s)));
    ASSERT_TRUE(artist);
    settle(*artist);
    std::unique_ptr<MrlListPageModel> album(artist->childPage(0));
    ASSERT_TRUE(album);
    settle(*album);
    const QList<Channel> songs = album->songs();
    ASSERT_EQ(songs.size(), 3);

    const QString audioFile = qEnvironmentVariable("MARLUNE_TEST_AUDIO_FILE");
    // As in the queue test above, the file must come from this song alone.
    QFile::remove(audioFile);
    QueuePlayer player(VlcEngine::shared());
    player.append(QUrl(songs[0].url));
    player.play();
    EXPECT_TRUE(waitUntil([&] { return player.items().isEmpty(); }, kEventTimeout));
    EXPECT_GT(QFileInfo(audioFile).size(), kOneSecondOfSong * 9 / 10);
    player.removeAll();
    VlcEngine::shared().waitForReleases();

    // The cover as the window loads it, straight over plain http.
    QTemporaryDir cache;
    // Declared after the folder, so the session is gone before the folder is deleted.
    LogoSession logos(cache.path());
    const auto cover = runTask(loadRemoteImage(songs[0].logo, &logos));
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->size(), QSize(16, 16));
}

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin while QGuiApplication is constructed, so the variables are set
    // before that. Values given from outside are kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // libVLC writes what it decodes to a file: only written bytes prove that a song played.
    QTemporaryDir audioDir;
    const QString audioFile = audioDir.filePath(u"audio.wav"_s);
    // The playing tests read the path back from this variable.
    qputenv("MARLUNE_TEST_AUDIO_FILE", audioFile.toLocal8Bit());
    // Set before the tests run, since they are what first asks for the shared engine here.
    VlcEngine::setArguments({u"--aout=afile"_s, u"--audiofile-file="_s + audioFile, u"--quiet"_s});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
