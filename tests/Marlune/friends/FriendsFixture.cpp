/*
 * Starts the service before each test and builds stores on request; startJoined seeds the service
 * and saves the device id before the store starts, so the launch finds both in place.
 */
#include "FriendsFixture.h"

using namespace Qt::StringLiterals;

namespace marlune::test {

void FriendsFixture::SetUp() {
    ASSERT_TRUE(server.start());
    config = server.config();
}

void FriendsFixture::TearDown() {
    store.reset();
}

app::FriendsStore &FriendsFixture::makeStore() {
    store = std::make_unique<app::FriendsStore>(http, clock, defaults, config);
    return *store;
}

app::FriendsStore &FriendsFixture::startJoined(const QString &displayName) {
    server.seed(
        app::Json::array({{{"device_id", kMe}, {"display_name", displayName}, {"share_code", "ME0001"}}}));
    save(app::FriendsStore::kDeviceIdKey, kMe);
    server.sse(app::Json::array({app::Json::array({{{"hold", 600}}})}));
    app::FriendsStore &s = makeStore();
    runTask(s.start());
    // Waiting for exactly one following request lets a test count later polls from a known state.
    EXPECT_TRUE(
        eventually([&] { return !s.isLoading() && server.count(u"GET"_s, u"/friends/following"_s) == 1; }));
    return s;
}

void FriendsFixture::settle(std::chrono::milliseconds time) {
    runEventLoopFor(time);
}

} // namespace marlune::test
