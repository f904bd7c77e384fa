// FavoritesStore over real user-defaults and cloud files: load order, migration, toggles with
// snapshots, and changes written by another instance.
#include "Marlune/sources/FavoritesStore.h"

#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

// Each test works on two real files in a temporary directory, one for the settings and one for the
// cloud. Tests plant values in them before make(), because a store loads its lists while it is
// constructed, and a second make() on the same pair stands for a restart.
class FavoritesStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(dirs.configHome());
        defaults = std::make_unique<UserDefaults>(dirs.configHome() + u"/settings.json"_s);
        cloud = std::make_unique<CloudKeyValueStore>(dirs.configHome() + u"/cloud.json"_s);
    }
    std::unique_ptr<FavoritesStore> make() { return std::make_unique<FavoritesStore>(*defaults, *cloud); }

    // Declared first and so destroyed last: both key-value files are closed before their directory
    // disappears.
    TempXdgDirs dirs;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<CloudKeyValueStore> cloud;
};

TEST_F(FavoritesStoreTest, LoadsCloudFirstWithoutRepeats) {
    cloud->setData(u"favorites"_s, QByteArray(R"(["a","b","a","c"])"));
    defaults->setData(u"favorites"_s, QByteArray(R"(["z"])"));
    auto store = make();
    // The repeated "a" keeps its first place. The cloud list replaces the local one rather than
    // being merged with it, so "z" is missing.
    EXPECT_EQ(store->favorites(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_TRUE(store->isFavorite(u"b"_s));
    EXPECT_FALSE(store->isFavorite(u"z"_s));
}

TEST_F(FavoritesStoreTest, UnreadableCloudDataFallsBackForKeysButNotForSnapshots) {
    cloud->setData(u"favorites"_s, QByteArray("not json"));
    defaults->setData(u"favorites"_s, QByteArray(R"(["local"])"));
    // This is valid JSON but no valid channel: the id is a number and the other fields are
    // missing.
    cloud->setData(u"favorites_radio_snapshots"_s, QByteArray("[{\"id\":1}]"));
    defaults->setData(u"favorites_radio_snapshots"_s,
                      QByteArray(R"([{"id":"rb-1","name":"R","logo":"","catName":"","url":"u"}])"));
    auto store = make();
    EXPECT_EQ(store->favorites(), QStringList{u"local"_s});
    // Empty although the settings hold a readable snapshot. Only the keys fall back to the local
    // copy when the cloud value cannot be read.
    EXPECT_TRUE(store->radioSnapshots().isEmpty());
}

TEST_F(FavoritesStoreTest, LocalFavouritesAreCopiedByteForByteToAnEmptyCloud) {
    // The uneven spaces are deliberate: parsing the list and writing it again would lose them, so
    // equal bytes prove a plain copy.
    const QByteArray local = R"([ "x",  "y" ])";
    defaults->setData(u"favorites"_s, local);
    auto store = make();
    EXPECT_EQ(cloud->data(u"favorites"_s), std::optional<QByteArray>(local));
    EXPECT_EQ(store->favorites(), (QStringList{u"x"_s, u"y"_s}));

    // An empty stored list is not copied.
    cloud->remove(u"favorites"_s);
    defaults->setData(u"favorites"_s, QByteArray("[]"));
    auto second = make();
    EXPECT_FALSE(cloud->data(u"favorites"_s).has_value());
}

// A favourite library song's addresses carry a replayable login in the window: the settings and
// the synchronised store keep it without, and it is signed again for the configured server when
// read back; copies stored with a login by an earlier version are rewritten without it.
TEST_F(FavoritesStoreTest, LibrarySongsAreStoredWithoutTheirLoginAndSignedWhenRead) {
    const QString base = u"http://10.0.0.5:4533/rest/"_s;
    const Channel song{u"mrl-7"_s, u"Song"_s, base + u"getCoverArt.view?u=dj&t=tok1&s=salt1&id=al-7"_s,
                       u"Band"_s, base + u"stream.view?u=dj&t=tok1&s=salt1&format=raw&id=7"_s};
    // The same song without u, t and s. The remaining parameters keep their order, as in
    // "?format=raw&id=7".
    const Channel unsignedSong{song.id, song.name, base + u"getCoverArt.view?id=al-7"_s, song.catName,
                               base + u"stream.view?format=raw&id=7"_s};
    // As the library store does: the same signature whatever the copy carried.
    const auto sign = [](const Channel &c) {
        // Starting from the stored form makes signing repeatable: a copy that is already signed
        // does not collect a second login. The cover address becomes
        // "getCoverArt.view?u=dj&p=signed&id=al-7".
        Channel out = storedChannel(c);
        out.logo.replace(u"?"_s, u"?u=dj&p=signed&"_s);
        out.url.replace(u"?"_s, u"?u=dj&p=signed&"_s);
        return out;
    };
    // Reads the raw bytes on disk, past both store objects, so a login left anywhere in either
    // file is found. Changes have to be flushed first to be seen here.
    const auto files = [&] {
        QByteArray bytes;
        for (const char *name : {"/settings.json", "/cloud.json"}) {
            QFile file(dirs.configHome() + QLatin1String(name));
            if (file.open(QIODevice::ReadOnly)) bytes += file.readAll();
        }
        return bytes;
    };
    {
        auto store = make();
        store->toggle(song);
        EXPECT_EQ(store->radioSnapshots(), QList<Channel>{song}) << "the window keeps the playable copy";
        defaults->flush();
        cloud->flush();
        const QByteArray bytes = files();
        // Shows that the snapshot did reach the disk; otherwise the missing login below could
        // simply mean empty files.
        EXPECT_TRUE(bytes.contains("getCoverArt.view?id=al-7"));
        for (const char *login : {"tok1", "salt1", "u=dj"})
            EXPECT_FALSE(bytes.contains(login)) << login;
    }
    auto reread = make();
    // Until a refresher is set there is nothing to sign with, so the addresses come back bare.
    EXPECT_EQ(reread->radioSnapshots(), QList<Channel>{unsignedSong});
    QSignalSpy changed(reread.get(), &FavoritesStore::radioSnapshotsChanged);
    // Setting the refresher signs the loaded snapshots at once and publishes them a single time.
    reread->setSnapshotRefresher(sign);
    EXPECT_EQ(reread->radioSnapshots(), QList<Channel>{sign(unsignedSong)});
    EXPECT_EQ(changed.size(), 1);
    reread->refreshSnapshots(); // nothing new: nothing published
    EXPECT_EQ(changed.size(), 1);

    // An earlier version's copy with the login in it.
    cloud->setData(u"favorites_radio_snapshots"_s, json::dump(Json::array({song})));
    // Both copies are planted with the login, because the final check reads both files and fails
    // if either one is left as it was.
    defaults->setData(u"favorites_radio_snapshots"_s, json::dump(Json::array({song})));
    auto cleaned = make();
    EXPECT_EQ(cleaned->radioSnapshots(), QList<Channel>{unsignedSong});
    defaults->flush();
    cloud->flush();
    // No toggle or other change happened in between: loading alone rewrites the stored copies.
    EXPECT_FALSE(files().contains("tok1"));
}

TEST_F(FavoritesStoreTest, TogglingRadioChannelsKeepsSnapshotsInStep) {
    auto store = make();
    const Channel first{u"rb-1"_s, u"Jazz FM"_s, u"logo"_s, u"UK"_s, u"http://a"_s};
    // Keys are made from the name, in lower case and without spaces or punctuation, so "Jazz FM"
    // and "jazz fm!" both become "jazzfm" despite their different ids.
    const Channel sameName{u"rb-2"_s, u"jazz fm!"_s, QString(), QString(), u"http://b"_s};
    const Channel provider{u"101"_s, u"Hits 1"_s, QString(), QString(), u"http://c"_s};

    store->toggle(first);
    EXPECT_EQ(store->favorites(), QStringList{u"jazzfm"_s});
    EXPECT_EQ(store->radioSnapshots(), QList<Channel>{first});
    // Both stores hold both lists.
    for (KeyValueFile *kv :
         {static_cast<KeyValueFile *>(defaults.get()), static_cast<KeyValueFile *>(cloud.get())}) {
        EXPECT_EQ(kv->data(u"favorites"_s), std::optional<QByteArray>(QByteArray(R"(["jazzfm"])")));
        EXPECT_TRUE(kv->data(u"favorites_radio_snapshots"_s).value_or(QByteArray()).contains("\"rb-1\""));
    }

    // Same key: the second station un-favourites the first, whose snapshot stays; none is added.
    store->toggle(sameName);
    EXPECT_TRUE(store->favorites().isEmpty());
    EXPECT_EQ(store->radioSnapshots(), QList<Channel>{first});

    // The first of these two toggles makes the station a favourite again, with its snapshot still
    // there; the second removes the key and the snapshot together.
    store->toggle(first);
    store->toggle(first);
    EXPECT_TRUE(store->radioSnapshots().isEmpty());

    // Comparing the stored bytes shows that a provider channel, whose id is a plain "101", gets a
    // favourite key but leaves the snapshots untouched.
    const QByteArray snapshotsBefore = defaults->data(u"favorites_radio_snapshots"_s).value_or(QByteArray());
    store->toggle(provider);
    EXPECT_EQ(store->favorites(), QStringList{u"hits1"_s});
    EXPECT_EQ(defaults->data(u"favorites_radio_snapshots"_s).value_or(QByteArray()), snapshotsBefore);
}

TEST_F(FavoritesStoreTest, ReorderIsSavedToBothStores) {
    auto store = make();
    store->toggleKey(u"a"_s);
    store->toggleKey(u"b"_s);
    store->setFavorites({u"b"_s, u"a"_s});
    // The exact text is compared because the order is the point: a check of the members alone
    // would pass without any reordering.
    EXPECT_EQ(defaults->data(u"favorites"_s), std::optional<QByteArray>(QByteArray(R"(["b","a"])")));
    EXPECT_EQ(cloud->data(u"favorites"_s), std::optional<QByteArray>(QByteArray(R"(["b","a"])")));
}

TEST_F(FavoritesStoreTest, AChangeFromAnotherInstanceIsLoaded) {
    auto store = make();
    QSignalSpy changed(store.get(), &FavoritesStore::favoritesChanged);
    // Another instance writes the shared file.
    CloudKeyValueStore other(cloud->filePath());
    other.setData(u"favorites"_s, QByteArray(R"(["from-elsewhere"])"));
    cloud->synchronize();
    // The change may arrive through the event loop after synchronize() has returned, so the test
    // waits for it instead of checking at once.
    ASSERT_TRUE(waitUntil([&] { return store->favorites() == QStringList{u"from-elsewhere"_s}; }));
}
