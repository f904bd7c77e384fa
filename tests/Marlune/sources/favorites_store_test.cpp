// FavoritesStore over real user-defaults and cloud files: load order, migration, toggles with
// snapshots, and changes written by another instance.
#include "Marlune/sources/FavoritesStore.h"

#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

class FavoritesStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(dirs.configHome());
        defaults = std::make_unique<UserDefaults>(dirs.configHome() + u"/settings.json"_s);
        cloud = std::make_unique<CloudKeyValueStore>(dirs.configHome() + u"/cloud.json"_s);
    }
    std::unique_ptr<FavoritesStore> make() { return std::make_unique<FavoritesStore>(*defaults, *cloud); }

    TempXdgDirs dirs;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<CloudKeyValueStore> cloud;
};

TEST_F(FavoritesStoreTest, LoadsCloudFirstWithoutRepeats) {
    cloud->setData(u"favorites"_s, QByteArray(R"(["a","b","a","c"])"));
    defaults->setData(u"favorites"_s, QByteArray(R"(["z"])"));
    auto store = make();
    EXPECT_EQ(store->favorites(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_TRUE(store->isFavorite(u"b"_s));
    EXPECT_FALSE(store->isFavorite(u"z"_s));
}

TEST_F(FavoritesStoreTest, UnreadableCloudDataFallsBackForKeysButNotForSnapshots) {
    cloud->setData(u"favorites"_s, QByteArray("not json"));
    defaults->setData(u"favorites"_s, QByteArray(R"(["local"])"));
    cloud->setData(u"favorites_radio_snapshots"_s, QByteArray("[{\"id\":1}]"));
    defaults->setData(u"favorites_radio_snapshots"_s,
                      QByteArray(R"([{"id":"rb-1","name":"R","logo":"","catName":"","url":"u"}])"));
    auto store = make();
    EXPECT_EQ(store->favorites(), QStringList{u"local"_s});
    EXPECT_TRUE(store->radioSnapshots().isEmpty());
}

TEST_F(FavoritesStoreTest, LocalFavouritesAreCopiedByteForByteToAnEmptyCloud) {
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

TEST_F(FavoritesStoreTest, TogglingRadioChannelsKeepsSnapshotsInStep) {
    auto store = make();
    const Channel first{u"rb-1"_s, u"Jazz FM"_s, u"logo"_s, u"UK"_s, u"http://a"_s};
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

    store->toggle(first);
    store->toggle(first);
    EXPECT_TRUE(store->radioSnapshots().isEmpty());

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
    ASSERT_TRUE(waitUntil([&] { return store->favorites() == QStringList{u"from-elsewhere"_s}; }));
}
