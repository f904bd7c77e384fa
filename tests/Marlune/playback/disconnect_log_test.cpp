// The disconnect log: the same-kind 10-second rule, the capacity, the saved format and the
// playing marker across restarts.
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "TestEnvironment.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Kind = DisconnectLog::Kind;

namespace {

class DisconnectLogTest : public ::testing::Test {
protected:
    // Inside the temporary directories, so the file outlasts a launch() but not the test.
    QString path() const { return xdg.configHome() + u"/settings.json"_s; }
    // A new launch: fresh defaults read from the same file, a new log.
    DisconnectLog &launch() {
        // The log goes first because it was built on `*defaults`, which the next line destroys.
        // References returned by an earlier launch() are dangling from here on.
        log.reset();
        defaults = std::make_unique<KeyValueFile>(path());
        log = std::make_unique<DisconnectLog>(*defaults, clock);
        return *log;
    }
    // Opens the file afresh, so it shows what was saved and not what the log has in memory. A
    // missing key gives a null value, which differs from an empty array.
    nlohmann::json saved() const {
        const auto bytes = KeyValueFile(path()).data(DisconnectLog::key);
        return bytes ? nlohmann::json::parse(bytes->toStdString()) : nlohmann::json();
    }
    // Seconds since the epoch, kept to the millisecond: 1700000000.25 becomes 1700000000250.
    void at(double seconds) { clock.setNow(QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC)); }

    // Destruction runs from the bottom up: the log goes before the defaults and the clock it was
    // given, and the directories go last.
    TempXdgDirs xdg;
    FakeClock clock;
    std::unique_ptr<KeyValueFile> defaults;
    std::unique_ptr<DisconnectLog> log;
};

TEST_F(DisconnectLogTest, SameKindWithinTenSecondsOfTheNewestOfThatKindIsDropped) {
    const struct {
        Kind kind;
        double at;
        bool kept;
    } cases[] = {
        {Kind::StreamFailed, 95, true},     {Kind::SleepTimer, 100, true},
        {Kind::StreamFailed, 104, false}, // 9 s after the newest stream_failed, though not the newest event
        {Kind::SleepTimer, 104, false},     {Kind::NetworkLost, 104, true},
        {Kind::StreamFailed, 104.9, false}, {Kind::StreamFailed, 105, true}, // exactly 10 s
    };
    auto &l = launch();
    // The cases share one log, so their order matters. Stream failures at 104 and 104.9 are 9 and
    // 9.9 s after the one at 95 and are dropped; 105 is kept, since dropped events don't restart
    // the ten seconds.
    for (const auto &c : cases) {
        at(c.at);
        const auto before = l.count();
        l.record(c.kind, u"Station"_s, std::nullopt);
        EXPECT_EQ(l.count() == before + 1, c.kept)
            << DisconnectLog::kindString(c.kind).toStdString() << " at " << c.at;
    }
}

TEST_F(DisconnectLogTest, KeepsTheTenNewestAndSavesThemNewestFirst) {
    auto &l = launch();
    for (int i = 0; i < 11; ++i) {
        // Steps of 20 s keep the ten-second rule out of the way. Eleven events run from 1000 to
        // 1200, and the first, S0, is the one pushed out.
        at(1000 + i * 20);
        l.record(Kind::StreamFailed, u"S%1"_s.arg(i), u"d"_s);
    }
    ASSERT_EQ(l.count(), 10);
    EXPECT_EQ(l.events().front().station, u"S10"_s);
    EXPECT_EQ(l.events().back().station, u"S1"_s);
    const auto json = saved();
    ASSERT_EQ(json.size(), 10u);
    EXPECT_EQ(json[0]["ts"].get<double>(), 1200.0);
    EXPECT_EQ(json[0]["station"], "S10");
}

TEST_F(DisconnectLogTest, SavedFormatLeavesAbsentFieldsOut) {
    auto &l = launch();
    at(1700000000.25);
    // An empty station is left out of the saved object, while an empty detail is saved as an empty
    // string.
    l.record(Kind::SleepTimer, u""_s, u""_s);
    const auto json = saved();
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0], (nlohmann::json{{"ts", 1700000000.25}, {"type", "sleep_timer"}, {"detail", ""}}));
    EXPECT_EQ(l.events()[0].id(), u"1700000000.25-sleep_timer"_s);
    // A whole number of seconds still gets one decimal in the id: 100 becomes "100.0".
    DisconnectLog::Event whole{100, u"app_killed"_s, {}, {}};
    EXPECT_EQ(whole.id(), u"100.0-app_killed"_s);
}

TEST_F(DisconnectLogTest, LoadsAtMostTenAndKeepsUnknownKindsAndIgnoresBadData) {
    auto array = nlohmann::json::array();
    // Times run from 50 down to 39, already newest first, so the ten loaded are those from 50 to
    // 41. The unknown kind comes first to be among them, and the extra field must not stop an
    // entry from loading.
    for (int i = 0; i < 12; ++i)
        array.push_back({{"type", i == 0 ? "meteor_strike" : "network_lost"}, {"ts", 50 - i}, {"extra", 1}});
    KeyValueFile(path()).setData(DisconnectLog::key, QByteArray::fromStdString(array.dump()));
    auto &l = launch();
    ASSERT_EQ(l.count(), 10);
    EXPECT_EQ(l.events()[0].type, u"meteor_strike"_s);
    EXPECT_EQ(DisconnectLog::describe(u"meteor_strike"_s), u"meteor_strike"_s);
    EXPECT_EQ(DisconnectLog::describe(u"stream_failed"_s), u"Stream gave out"_s);

    KeyValueFile(path()).setData(DisconnectLog::key, QByteArrayLiteral("{not json"));
    // Unreadable data gives an empty log, and loading alone must not write over it.
    EXPECT_EQ(launch().count(), 0);
    EXPECT_EQ(KeyValueFile(path()).data(DisconnectLog::key), QByteArrayLiteral("{not json"))
        << "left as it is until the next save";
}

TEST_F(DisconnectLogTest, MarkerLeftBehindBecomesAppKilledAtTheNextLaunch) {
    at(5000);
    // No clearMarker() follows, which is how a process that died while playing leaves the file.
    launch().setMarker(u"Hits One"_s);
    EXPECT_TRUE(KeyValueFile(path()).contains(DisconnectLog::markerKey));
    at(6000);
    auto &second = launch();
    ASSERT_EQ(second.count(), 1);
    EXPECT_EQ(second.events()[0].type, u"app_killed"_s);
    EXPECT_EQ(second.events()[0].station, u"Hits One"_s);
    // The marker is used up by the launch that turned it into an event; otherwise each restart
    // would add another.
    EXPECT_FALSE(KeyValueFile(path()).contains(DisconnectLog::markerKey));
    // The event survives a further restart; no new event without a marker.
    at(7000);
    EXPECT_EQ(launch().count(), 1);
}

TEST_F(DisconnectLogTest, EmptyMarkerGivesAnEventWithoutStationAndClearedMarkerGivesNone) {
    // A marker without a station is still a marker, so the next launch records an event.
    launch().setMarker(std::nullopt);
    auto &l = launch();
    ASSERT_EQ(l.count(), 1);
    EXPECT_FALSE(l.events()[0].station);
    l.setMarker(u"X"_s);
    l.clearMarker();
    // Far beyond ten seconds after the first event, so the same-kind rule can't be why no second
    // one appears.
    at(100000);
    EXPECT_EQ(launch().count(), 1);
}

TEST_F(DisconnectLogTest, ClearSavesAnEmptyArray) {
    auto &l = launch();
    l.record(Kind::NetworkLost, std::nullopt, std::nullopt);
    l.clear();
    EXPECT_EQ(l.count(), 0);
    // The key stays with an empty array; had it been removed, saved() would give null and this
    // would fail.
    EXPECT_EQ(saved(), nlohmann::json::array());
}

} // namespace
