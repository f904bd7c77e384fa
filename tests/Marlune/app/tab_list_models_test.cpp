// The per-tab row models as the stores and the window state change: a new list resets a model, a
// feed tick or a favourite updates only the rows it touches, and a search sees the feed.
#include "AppFixture.h"

#include "Marlune/app/TabListModels.h"
#include "Marlune/app/WindowPreferences.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/model/Theme.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/FavoritesStore.h"
#include "Marlune/sources/MusicChoiceStore.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using marlune::lists::ChannelListModel;

namespace {

QStringList ids(const ChannelListModel &model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.channelIdAt(row);
    return out;
}

class TabListModelsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        applyTheme(AppTheme::light);
        stores = std::make_unique<AppStores>(environment());
        preferences = std::make_unique<WindowPreferences>(*defaults);
        lists = std::make_unique<TabListModels>(
            TabListModels::Sources{
                *stores->channelStore, *stores->mcStore, *stores->customStore, *stores->radioStore,
                *stores->favoritesStore, *stores->xmStore, *stores->sxmLookaroundStore, *preferences, state,
                [this] { return stores->channelStore->channels() + stores->mcStore->channels(); },
                &isDaylightLook},
            QLocale(QLocale::English, QLocale::UnitedStates));
        for (auto *model : {lists->satelliteModel(), lists->musicChoiceModel(), lists->favoritesModel(),
                            lists->customModel()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        useLineup();
        stores->settingsStore->save(providerSettings());
        runTask(stores->channelStore->load());
        runTask(stores->mcStore->load());
    }
    void TearDown() override {
        testers.clear();
        lists.reset();
        preferences.reset();
        stores.reset();
        AppFixture::TearDown();
    }
    static XMFeedEntry entry(const QString &slug, const QString &title, const QString &artist) {
        return XMFeedEntry{slug, XMTrack{title, {artist}}, std::nullopt};
    }

    WindowState state;
    std::unique_ptr<AppStores> stores;
    std::unique_ptr<WindowPreferences> preferences;
    std::unique_ptr<TabListModels> lists;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

} // namespace

TEST_F(TabListModelsTest, ListsFollowTheStoresAndTheWindowState) {
    ChannelListModel &satellite = *lists->satelliteModel();
    // The satellite service's lineup first ("The Pulse", "Octane"), then the rest in store order.
    EXPECT_EQ(ids(satellite), (QStringList{u"102"_s, u"103"_s, u"101"_s}));
    EXPECT_EQ(ids(*lists->musicChoiceModel()), (QStringList{u"201"_s, u"203"_s}));

    preferences->setSortOrder(u"za"_s);
    EXPECT_EQ(ids(satellite), (QStringList{u"102"_s, u"103"_s, u"101"_s}));
    EXPECT_EQ(ids(*lists->musicChoiceModel()), (QStringList{u"201"_s, u"203"_s})); // Pop, Jazz
    preferences->setSortOrder(u"az"_s);
    EXPECT_EQ(ids(satellite), (QStringList{u"101"_s, u"103"_s, u"102"_s}));
    EXPECT_EQ(ids(*lists->musicChoiceModel()), (QStringList{u"203"_s, u"201"_s}));

    state.setSearchText(u"PULSE"_s);
    EXPECT_EQ(ids(satellite), QStringList{u"102"_s});
    EXPECT_EQ(lists->musicChoiceModel()->rowCount(), 2) << "Music Choice is never searched";
    state.setSearchText({});

    // A genre of the Daylight looks; the classic look ignores it.
    state.setMacGenre(u"Rock"_s);
    EXPECT_EQ(ids(satellite), QStringList{u"103"_s});
    applyTheme(AppTheme::classic);
    lists->lookChanged();
    EXPECT_EQ(satellite.rowCount(), 3);
    applyTheme(AppTheme::light);
    lists->lookChanged();
    state.setMacGenre(u"Holiday"_s);
    EXPECT_EQ(satellite.rowCount(), 0);
}

TEST_F(TabListModelsTest, AFeedTickUpdatesOnlyTheRowsItTouches) {
    ChannelListModel &satellite = *lists->satelliteModel();
    stores->xmStore->apply({{u"hits1"_s, entry(u"hits1"_s, u"Night Song"_s, u"Alpha"_s)},
                            {u"octane"_s, entry(u"octane"_s, u"Loud"_s, u"Band"_s)}},
                           true);
    QSignalSpy resets(&satellite, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&satellite, &QAbstractItemModel::dataChanged);
    stores->xmStore->apply({{u"hits1"_s, entry(u"hits1"_s, u"Next Song"_s, u"Alpha"_s)},
                            {u"octane"_s, entry(u"octane"_s, u"Loud"_s, u"Band"_s)}},
                           true);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    const int row = satellite.rowOf(u"101"_s);
    EXPECT_EQ(changes.first().at(0).toModelIndex().row(), row);
    EXPECT_EQ(changes.first().at(1).toModelIndex().row(), row);
    EXPECT_EQ(satellite.data(satellite.index(row), ChannelListModel::FeedTitleRole), u"Next Song"_s);

    // While a search is typed, what a channel plays decides whether it is listed.
    state.setSearchText(u"alpha"_s);
    EXPECT_EQ(ids(satellite), QStringList{u"101"_s});
    stores->xmStore->apply({{u"octane"_s, entry(u"octane"_s, u"Loud"_s, u"Alphaville"_s)}}, false);
    EXPECT_EQ(ids(satellite), (QStringList{u"103"_s, u"101"_s}));
}

TEST_F(TabListModelsTest, FavouritesAndThePlayingRowAreRowUpdates) {
    ChannelListModel &satellite = *lists->satelliteModel();
    QSignalSpy resets(&satellite, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&satellite, &QAbstractItemModel::dataChanged);
    const Channel pulse = stores->channelStore->channels()[1];
    ASSERT_EQ(pulse.id, u"102");
    stores->favoritesStore->toggle(pulse);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().at(2).value<QList<int>>(), QList<int>{ChannelListModel::IsFavoriteRole});
    EXPECT_EQ(ids(*lists->favoritesModel()), QStringList{u"102"_s});
    EXPECT_TRUE(lists->favoritesModel()->reorderable());

    changes.clear();
    lists->setCurrentChannelId(u"102"_s);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().at(2).value<QList<int>>(), QList<int>{ChannelListModel::IsPlayingRole});
    EXPECT_TRUE(
        satellite.data(satellite.index(satellite.rowOf(u"102"_s)), ChannelListModel::IsPlayingRole).toBool());

    preferences->setSortOrder(u"az"_s);
    EXPECT_FALSE(lists->favoritesModel()->reorderable()) << "a list sorted by name cannot be dragged";
}

// The tab layout's paper page narrows the satellite list with its chips' genre; the genre menu of the
// split layouts does not reach it, and the chips' genre only counts in the paper look.
TEST_F(TabListModelsTest, TheTabLayoutsPaperChipsNarrowTheSatelliteList) {
    TabListModels tabs(TabListModels::Sources{*stores->channelStore, *stores->mcStore, *stores->customStore,
                                              *stores->radioStore, *stores->favoritesStore, *stores->xmStore,
                                              *stores->sxmLookaroundStore, *preferences, state,
                                              [this] { return stores->channelStore->channels(); },
                                              &isDaylightLook, true},
                       QLocale(QLocale::English, QLocale::UnitedStates));
    ChannelListModel &satellite = *tabs.satelliteModel();
    QAbstractItemModelTester tester(&satellite, QAbstractItemModelTester::FailureReportingMode::Fatal);
    applyTheme(AppTheme::paper);
    tabs.lookChanged();
    state.setMacGenre(u"Pop"_s);
    EXPECT_EQ(satellite.rowCount(), 3) << "the genre menu belongs to the split layouts";
    state.setPaperGenre(u"Rock"_s);
    EXPECT_EQ(ids(satellite), QStringList{u"103"_s});
    applyTheme(AppTheme::classic);
    tabs.lookChanged();
    EXPECT_EQ(satellite.rowCount(), 3) << "no chips in the classic look";
    applyTheme(AppTheme::paper);
    tabs.lookChanged();
    EXPECT_EQ(ids(satellite), QStringList{u"103"_s});
    state.setPaperGenre({});
    EXPECT_EQ(satellite.rowCount(), 3);
    applyTheme(AppTheme::light);
}

TEST_F(TabListModelsTest, TheRadioSearchPromptCountsTheDirectorysStations) {
    QSignalSpy changed(lists.get(), &TabListModels::radioSearchPromptChanged);
    EXPECT_EQ(lists->radioSearchPrompt(), u"Search stations");
    runTask(stores->radioStore->loadStats());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(lists->radioSearchPrompt(), u"Search 51,234 stations");
}
