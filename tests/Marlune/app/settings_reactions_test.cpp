// How the window follows the settings: reloads after a save, the personal media server store
// following its five settings, the welcome tour after the settings close, and the secondary-server
// switch, with the real stores against the provider fixture.
#include "AppFixture.h"

#include "Marlune/app/SettingsReactions.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/CustomStore.h"

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

namespace {

class SettingsReactionsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        stores = std::make_unique<AppStores>(environment());
        reactions = std::make_unique<SettingsReactions>(
            SettingsReactions::Stores{*stores->settingsStore, *stores->channelStore, *stores->customStore,
                                      *stores->marluneStore, state, clock});
    }
    void TearDown() override {
        reactions.reset();
        stores.reset();
        AppFixture::TearDown();
    }
    void save(const std::function<void(AppSettings &)> &change) {
        AppSettings settings = stores->settingsStore->settings();
        change(settings);
        stores->settingsStore->save(settings);
    }
    int providerRequests(const QString &pathPrefix) {
        int n = 0;
        for (const QString &target : sourcesTargets())
            n += target.startsWith(pathPrefix + u"player_api.php?"_s) &&
                 target.contains(u"get_live_categories");
        return n;
    }

    WindowState state;
    std::unique_ptr<AppStores> stores;
    std::unique_ptr<SettingsReactions> reactions;
};

} // namespace

TEST(SettingsReactions, ServerKeyJoinsFiveSettings) {
    AppSettings settings;
    settings.marluneServerUrl = u"https://music.test"_s;
    settings.marluneServerUser = u"ann"_s;
    settings.marluneServerPass = u"pw"_s;
    settings.marluneSimplifyGenres = false;
    EXPECT_EQ(SettingsReactions::serverSettingsKey(settings), u"https://music.test\x1f"
                                                              u"ann\x1fpw\x1f"
                                                              u"1\x1f"
                                                              u"0"_s);
}

TEST_F(SettingsReactionsTest, ThePersonalServerStoreFollowsItsSettingsThroughOneKey) {
    save([](AppSettings &s) { s.marluneServerUrl = u"https://music.test"_s; });
    MarluneServerStore &server = *stores->marluneStore;
    EXPECT_EQ(server.generation(), 0) << "nothing is configured before the window starts";
    reactions->start();
    EXPECT_EQ(server.baseURL(), u"https://music.test");
    EXPECT_EQ(server.generation(), 1);

    save([](AppSettings &s) { s.marluneStripTrackNumbers = false; });
    EXPECT_EQ(server.generation(), 2);
    EXPECT_FALSE(server.stripTrackNumbers());
    EXPECT_EQ(server.baseURL(), u"https://music.test");

    save([](AppSettings &s) {
        s.marluneServerUser = u"bob"_s;
        s.marluneSimplifyGenres = false;
    });
    EXPECT_EQ(server.generation(), 4) << "a login and a flag in one save: raised twice";

    save([](AppSettings &s) { s.autoPlayChannelId = u"42"_s; });
    EXPECT_EQ(server.generation(), 4) << "other settings leave the server alone";
}

TEST_F(SettingsReactionsTest, ASaveReloadsTheProviderAndTheCustomStations) {
    useLineup();
    save([&](AppSettings &s) {
        s = providerSettings();
        s.customPlaylists = {CustomPlaylist{u"p1"_s, u"Mine"_s, sourcesBase(u"/m3u/custom_a.m3u"_s)}};
    });
    runTask(stores->channelStore->load());
    ASSERT_FALSE(stores->channelStore->channels().isEmpty());
    ASSERT_TRUE(stores->channelStore->loadChannelCache());

    reactions->settingsSaved();
    reactions->settingsSaved(); // twice in quick succession: four reloads, each dropping the caches
    ASSERT_TRUE(
        waitUntil([&] { return !stores->channelStore->isLoading() && !stores->customStore->isLoading(); }));
    // The first save's reload may be superseded while it still reads the (removed) cache file, before
    // it asks the provider; the second one always asks.
    const int asked = providerRequests(u"/"_s);
    EXPECT_GE(asked, 2);
    EXPECT_LE(asked, 3);
    EXPECT_FALSE(stores->channelStore->channels().isEmpty());
    EXPECT_EQ(sourcesTargets().count(u"/m3u/custom_a.m3u"_s), 2);
    EXPECT_FALSE(stores->customStore->channels().isEmpty());
}

TEST_F(SettingsReactionsTest, TheWelcomeTourOpensWhenTheSettingsHaveClosed) {
    state.setShowSettings(true);
    state.setSettingsAtPlex(true);
    reactions->replayOnboarding();
    EXPECT_FALSE(state.showSettings());
    clock.advance(std::chrono::milliseconds(349));
    EXPECT_FALSE(state.showOnboarding());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(state.showOnboarding());

    // Without a primary source the setup cannot be closed, only finished.
    EXPECT_FALSE(reactions->onboardingClosable());
    reactions->closeOnboarding();
    EXPECT_TRUE(state.showOnboarding());
    save([&](AppSettings &s) { s = providerSettings(); });
    EXPECT_TRUE(reactions->onboardingClosable());
    reactions->closeOnboarding();
    EXPECT_FALSE(state.showOnboarding());

    reactions->settingsSheetClosed();
    EXPECT_FALSE(state.settingsAtPlex());
    EXPECT_FALSE(state.settingsAtMarlune());
}

TEST_F(SettingsReactionsTest, SecondaryServerSwitchSavesAndReloadsFromTheActiveProvider) {
    useLineup();
    save([&](AppSettings &s) {
        s = providerSettings();
        s.secondaryServerUrl = sourcesBase(u"/second/"_s);
        s.secondaryUsername = u"user"_s;
        s.secondaryPassword = u"pass"_s;
    });
    reactions->toggleSecondaryServer();
    ASSERT_TRUE(waitUntil([&] { return !stores->channelStore->isLoading(); }));
    EXPECT_TRUE(stores->settingsStore->settings().useSecondary);
    EXPECT_EQ(providerRequests(u"/second/"_s), 1);

    reactions->toggleSecondaryServer();
    ASSERT_TRUE(waitUntil([&] { return !stores->channelStore->isLoading(); }));
    EXPECT_FALSE(stores->settingsStore->settings().useSecondary);
    EXPECT_EQ(providerRequests(u"/"_s), 1);
    // Saved for the next launch too.
    SettingsStore reread(*cloud, *defaults);
    EXPECT_FALSE(reread.settings().useSecondary);
}
