// The records handed to the widgets, when they are written and reloaded, and the pending channel
// id of a "Play Channel" request as the main window picks it up.
#include "TestEnvironment.h"

#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/system/PlayChannelPickup.h"
#include "Marlune/system/WidgetBridge.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

namespace {

// Checks what WidgetBridge stores for the widgets and when it asks for their reload. Records go
// through the bridge into a file in a temporary folder and are read back through a separate
// KeyValueFile, as another process would, while a spy collects the reload signals. Play requests
// travel the other way: an id and its time are put in the same file, dated by the fake clock and
// taken once. PlayChannelPickup builds on that and holds a taken id until a loaded channel matches
// it.
const QString kNowPlaying = QLatin1String(WidgetBridge::kNowPlayingKey);
const QString kFavorites = QLatin1String(WidgetBridge::kFavoritesKey);
const QString kPending = QLatin1String(WidgetBridge::kPendingPlayKey);

QDateTime at(qint64 secondsSince1970) {
    return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC);
}

Channel channel(const QString &id, const QString &name, const QString &logo = {}) {
    return Channel{id, name, logo, u"Jazz"_s, u"http://127.0.0.1:9/"_s + id};
}

class WidgetBridgeTest : public ::testing::Test {
protected:
    // The bridge's file and the widget's view are both opened from this path, so they meet on disk
    // and not in memory.
    QString groupPath() const { return xdg.configHome() + u"/marlune/group.json"_s; }
    // What a widget (another process) reads from the app group now.
    KeyValueFile widgetView() const { return KeyValueFile(groupPath()); }
    QStringList reloads() const {
        QStringList kinds;
        for (const auto &call : spy)
            kinds << call.at(0).toString();
        return kinds;
    }
    // Gives a null Json both for a missing key and for bytes that do not parse.
    Json storedJson(const QString &key) const {
        const auto bytes = widgetView().data(key);
        return bytes ? json::parse(*bytes).value_or(Json()) : Json();
    }

    // The order of these members matters: the group path needs xdg, the bridge needs group and
    // clock, and the spy needs the bridge.
    TempXdgDirs xdg;
    FakeClock clock;
    KeyValueFile group{groupPath()};
    WidgetBridge bridge{group, clock};
    QSignalSpy spy{&bridge, &WidgetBridge::timelinesReloadRequested};
};

TEST_F(WidgetBridgeTest, NowPlayingIsWrittenAndReloadedOnlyWhenItsContentChanges) {
    const Channel jazz = channel(u"42"_s, u"  Jazz FM "_s, u"http://img.test/jazz.png"_s);
    bridge.publishNowPlaying(
        makeWidgetNowPlaying(jazz, ResolvedTrack{u"So What"_s, u"Miles"_s, {}}, at(1'700'000'000)));
    // Differs from the first record in its time alone, which does not count as content: nothing is
    // written and no second reload is asked for.
    bridge.publishNowPlaying(
        makeWidgetNowPlaying(jazz, ResolvedTrack{u"So What"_s, u"Miles"_s, {}}, at(1'700'000'030)));
    EXPECT_EQ(reloads(), QStringList{u"MarluneNowPlaying"_s});
    Json stored = storedJson(kNowPlaying);
    // Times are stored as seconds after second 978307200 of the 1970 count, so 1'700'000'000
    // becomes 721'692'800.
    EXPECT_EQ(stored["updatedAt"], 1'700'000'000.0 - 978307200) << "the time of the last change of content";
    // The spaces around the channel's name are trimmed.
    EXPECT_EQ(stored["channelName"], "Jazz FM");
    EXPECT_EQ(stored["songArtist"], "Miles");
    // All eight members are written, including the art address that is empty here.
    EXPECT_EQ(stored.size(), 8u);

    bridge.publishNowPlaying(
        makeWidgetNowPlaying(jazz, ResolvedTrack{u"So What"_s, u"Miles Davis"_s, {}}, at(1'700'000'060)));
    EXPECT_EQ(reloads(), (QStringList{u"MarluneNowPlaying"_s, u"MarluneNowPlaying"_s}));
    stored = storedJson(kNowPlaying);
    EXPECT_EQ(stored["songArtist"], "Miles Davis");
    EXPECT_EQ(stored["updatedAt"], 1'700'000'060.0 - 978307200);
    EXPECT_EQ(bridge.lastWidgetNowPlaying().songArtist, u"Miles Davis"_s);
}

TEST_F(WidgetBridgeTest, RecordOfAChannelWithoutTrackOrOfALibrarySong) {
    // Without a track the three song members stay empty, yet the record is active. Time 0 lies
    // before the stored count begins and so comes out negative.
    const WidgetNowPlaying radio = makeWidgetNowPlaying(
        channel(u"rb-1"_s, u"Radio One"_s, u"http://img.test/1.png"_s), std::nullopt, at(0));
    EXPECT_EQ(radio,
              (WidgetNowPlaying{
                  u"rb-1"_s, u"Radio One"_s, u"http://img.test/1.png"_s, {}, {}, {}, true, -978307200.0}));
    // The channel of a library song is named after the song, so the record shows a fixed channel
    // name in its place.
    const WidgetNowPlaying song = makeWidgetNowPlaying(
        channel(u"mrl-9"_s, u"Blue in Green"_s),
        ResolvedTrack{u"Blue in Green"_s, u"Miles"_s, u"http://art.test/a.jpg"_s}, at(978307200));
    EXPECT_EQ(song.channelName, u"Marlune Server"_s);
    EXPECT_EQ(song.artURL, u"http://art.test/a.jpg"_s);
    EXPECT_EQ(song.updatedAt, 0.0);

    bridge.publishNowPlaying(radio);
    EXPECT_EQ(decode<WidgetNowPlaying>(*widgetView().data(kNowPlaying)), radio)
        << "stored as bytes that read back";
    EXPECT_FALSE(widgetView().value(kNowPlaying)) << "a data value, not a JSON value";
}

// The widget file is read by other programs: a library song is written without the login its
// cover and art addresses carry in the window.
TEST_F(WidgetBridgeTest, ALibrarySongIsWrittenWithoutItsLogin) {
    // Used below as logo and as art, so the login could slip into the file by several ways: the
    // two addresses of the playing record and the logo of the favourite.
    const QString cover =
        u"http://10.0.0.5:4533/rest/getCoverArt.view?u=dj&t=tok9&s=salt9&v=1.16.1&id=al-1"_s;
    const Channel song{u"mrl-9"_s, u"Blue in Green"_s, cover, u"Miles"_s,
                       u"http://10.0.0.5:4533/rest/stream.view?u=dj&t=tok9&s=salt9&id=9"_s};
    bridge.publishNowPlaying(
        makeWidgetNowPlaying(song, ResolvedTrack{u"Blue in Green"_s, u"Miles"_s, cover}, at(0)));
    bridge.publishFavorites(makeWidgetFavorites({song}));
    QFile file(groupPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The parameters u, t and s are dropped while v and id remain in order. Finding the shortened
    // address as plain text also shows that a search of the raw file would find a login left in
    // it.
    EXPECT_TRUE(bytes.contains("getCoverArt.view?v=1.16.1&id=al-1")) << bytes.toStdString();
    for (const char *login : {"tok9", "salt9", "u=dj"})
        EXPECT_FALSE(bytes.contains(login)) << login;
    // Other channels' addresses are written as they are.
    const Channel radio = channel(u"rb-1"_s, u"Radio"_s, u"http://img.test/1.png?token=abc"_s);
    EXPECT_EQ(makeWidgetNowPlaying(radio, std::nullopt, at(0)).channelLogoURL, radio.logo);
}

TEST_F(WidgetBridgeTest, StoppingWithdrawsThePublishedRecordOnce) {
    // An earlier run's record stays while nothing was published in this run.
    bridge.writeWidgetNowPlaying(makeWidgetNowPlaying(channel(u"1"_s, u"Old"_s), std::nullopt, at(0)));
    bridge.publishNowPlaying(std::nullopt);
    EXPECT_TRUE(widgetView().contains(kNowPlaying));
    EXPECT_TRUE(reloads().isEmpty());

    bridge.publishNowPlaying(makeWidgetNowPlaying(channel(u"2"_s, u"New"_s), std::nullopt, at(0)));
    bridge.publishNowPlaying(std::nullopt);
    EXPECT_FALSE(widgetView().contains(kNowPlaying));
    bridge.publishNowPlaying(std::nullopt);
    // One reload for the new record and one for its removal; the repeated stop adds none.
    EXPECT_EQ(reloads(), (QStringList{u"MarluneNowPlaying"_s, u"MarluneNowPlaying"_s}));
    EXPECT_EQ(bridge.lastWidgetNowPlaying(), WidgetNowPlaying::empty());

    // The same channel again after a stop is a change.
    bridge.publishNowPlaying(makeWidgetNowPlaying(channel(u"2"_s, u"New"_s), std::nullopt, at(5)));
    EXPECT_EQ(reloads().size(), 3);
}

TEST_F(WidgetBridgeTest, AnActiveRecordLeftByAnEarlierRunIsClearedAtStart) {
    // Three states are left alone without a reload: no record, an inactive one, and bytes that do
    // not decode.
    bridge.clearStaleNowPlaying(); // nothing stored
    WidgetNowPlaying inactive = makeWidgetNowPlaying(channel(u"1"_s, u"Old"_s), std::nullopt, at(0));
    inactive.isActive = false;
    bridge.writeWidgetNowPlaying(inactive);
    bridge.clearStaleNowPlaying();
    EXPECT_TRUE(widgetView().contains(kNowPlaying));
    group.setData(kNowPlaying, "not a record");
    bridge.clearStaleNowPlaying();
    EXPECT_TRUE(widgetView().contains(kNowPlaying));
    EXPECT_TRUE(reloads().isEmpty());

    // The direct write stands in for the earlier run, since the bridge does not regard it as its
    // own publication. Being active, this record is removed and the widgets are told.
    bridge.writeWidgetNowPlaying(makeWidgetNowPlaying(channel(u"1"_s, u"Old"_s), std::nullopt, at(0)));
    bridge.clearStaleNowPlaying();
    EXPECT_FALSE(widgetView().contains(kNowPlaying));
    EXPECT_EQ(reloads(), QStringList{u"MarluneNowPlaying"_s});
}

TEST_F(WidgetBridgeTest, AFavouritesLogoFollowsTheShowOnAir) {
    const Channel talk = channel(u"1"_s, u"Talk One"_s, u"http://img.test/talk.png"_s);
    // Answers with the same show for whatever channel is asked about. Its picture replaces the
    // channel's logo; without a lookup the logo stays.
    const auto onAir = [](const Channel &) {
        return std::optional(
            SXMNowPlayingEntry{u"t"_s, u"a"_s, u"http://img.test/show.png"_s, u"Morning Show"_s});
    };
    EXPECT_EQ(makeWidgetFavorites({talk}, onAir).first().logoURL, u"http://img.test/show.png");
    EXPECT_EQ(makeWidgetFavorites({talk}).first().logoURL, u"http://img.test/talk.png");
}

TEST_F(WidgetBridgeTest, FavoritesAreWrittenWhenTheFirstEightChange) {
    bridge.publishFavorites({});
    EXPECT_FALSE(widgetView().contains(kFavorites)) << "an empty first list is not written";
    EXPECT_TRUE(reloads().isEmpty());

    QList<Channel> channels;
    for (int i = 1; i <= 10; ++i)
        channels << channel(QString::number(i), u"Channel "_s + QString::number(i),
                            u"http://img.test/%1.png"_s.arg(i));
    bridge.publishFavorites(makeWidgetFavorites(channels.mid(0, 1)));
    EXPECT_EQ(json::dump(storedJson(kFavorites)),
              QByteArray(R"([{"id":"1","logoURL":"http://img.test/1.png","name":"Channel 1"}])"));

    // Ten channels go in and the first eight are stored, so index 7 holds id 8.
    bridge.publishFavorites(makeWidgetFavorites(channels));
    EXPECT_EQ(storedJson(kFavorites).size(), 8u);
    EXPECT_EQ(storedJson(kFavorites)[7]["id"], "8");
    // Two at this point: the single favourite and the list of eight.
    const int writes = int(reloads().size());
    channels[9].name = u"Renamed"_s; // tenth: never shown
    bridge.publishFavorites(makeWidgetFavorites(channels));
    EXPECT_EQ(reloads().size(), writes);

    // Order is content too: the same eight in a new order are written again.
    std::swap(channels[0], channels[1]);
    bridge.publishFavorites(makeWidgetFavorites(channels));
    EXPECT_EQ(storedJson(kFavorites)[0]["id"], "2");

    // Unlike the empty list at the start, this one follows a filled list, so it is stored as []
    // and the widgets can drop what they show.
    bridge.publishFavorites({});
    EXPECT_EQ(widgetView().data(kFavorites), QByteArray("[]"));
    // The four writes are the single favourite, the eight, the swapped order and the emptied list.
    EXPECT_EQ(reloads(), QStringList(4, u"MarluneFavorites"_s));
}

TEST_F(WidgetBridgeTest, RecordsMissingAnyKeyOrOfTheWrongTypeDoNotDecode) {
    const Json complete = WidgetNowPlaying::empty();
    for (const auto &[key, value] : complete.items()) {
        // The key is erased from a copy, as the loop is still walking the complete record. Members
        // with empty values are required as well.
        Json without = complete;
        without.erase(key);
        EXPECT_FALSE(decode<WidgetNowPlaying>(json::dump(without))) << key;
    }
    for (const char *key : {"channelId", "isActive", "updatedAt"}) {
        Json wrong = complete;
        // A number where text belongs, and text where a boolean or a number belongs: "1" is not
        // converted.
        wrong[key] = key == std::string("channelId") ? Json(1) : Json("1");
        EXPECT_FALSE(decode<WidgetNowPlaying>(json::dump(wrong))) << key;
    }
    // The untouched record decodes, so the failures above come from the one changed key.
    EXPECT_EQ(decode<WidgetNowPlaying>(json::dump(complete)), WidgetNowPlaying::empty());

    const Json favorite = WidgetFavorite{u"1"_s, u"One"_s, u"http://img.test/1.png"_s};
    for (const auto &[key, value] : favorite.items()) {
        Json without = favorite;
        without.erase(key);
        EXPECT_FALSE(decode<WidgetFavorite>(json::dump(without))) << key;
    }
}

TEST_F(WidgetBridgeTest, PendingIdIsAnsweredOnceAndAnEmptyOneNever) {
    EXPECT_FALSE(bridge.takePendingPlay());
    bridge.setPendingPlay(u""_s);
    EXPECT_FALSE(bridge.takePendingPlay());
    EXPECT_EQ(widgetView().value(kPending), Json("")) << "an empty id stays where it is";

    bridge.setPendingPlay(u"7"_s);
    bridge.setPendingPlay(u"42"_s);
    EXPECT_EQ(bridge.takePendingPlay(), u"42"_s) << "a later request replaces one not taken";
    EXPECT_FALSE(bridge.takePendingPlay());
    EXPECT_FALSE(widgetView().contains(kPending));
}

TEST_F(WidgetBridgeTest, PendingIdStoredByAnotherProcessIsTakenFromTheNewestFile) {
    // Loads and writes our copy first. Taking the request must then read the file again, or the id
    // stored by the second process would be missed.
    group.setValue(u"other"_s, 1);              // our copy of the file is now older than what comes next
    KeyValueFile commandLineGroup(groupPath()); // the command-line process
    WidgetBridge(commandLineGroup, clock).setPendingPlay(u"42"_s);
    EXPECT_EQ(bridge.takePendingPlay(), u"42"_s);
    EXPECT_FALSE(widgetView().contains(kPending));
    EXPECT_FALSE(widgetView().contains(QLatin1String(WidgetBridge::kPendingPlayTimeKey)));
    // Taking removes the request's two keys and leaves other entries in the file as they were.
    EXPECT_EQ(widgetView().value(u"other"_s), Json(1));
}

TEST_F(WidgetBridgeTest, APendingRequestLastsAMinuteAndOneWithoutItsOwnTimeIsDropped) {
    using std::chrono::seconds;
    const QString kTime = QLatin1String(WidgetBridge::kPendingPlayTimeKey);
    const struct {
        // The limit is inclusive: at 60 seconds the request is still taken, at 61 it is dropped.
        seconds age;
        bool taken;
    } ages[] = {{seconds(0), true}, {seconds(60), true}, {seconds(61), false}, {seconds(3 * 3600), false}};
    for (const auto &c : ages) {
        SCOPED_TRACE(c.age.count());
        bridge.setPendingPlay(u"42"_s);
        clock.advance(c.age);
        EXPECT_EQ(bridge.takePendingPlay(), c.taken ? std::optional(u"42"_s) : std::nullopt);
        EXPECT_FALSE(widgetView().contains(kPending)) << "a stale request is gone too";
        EXPECT_FALSE(widgetView().contains(kTime));
    }
    // A clock set back by more than the minute since the request.
    bridge.setPendingPlay(u"42"_s);
    // The request now appears to lie 61 seconds in the future, which is treated like one that is
    // too old.
    clock.setNow(clock.now().addSecs(-61));
    EXPECT_FALSE(bridge.takePendingPlay());

    // An id without a time, or whose time belongs to another request, cannot be dated.
    group.setValue(kPending, "7");
    EXPECT_FALSE(bridge.takePendingPlay());
    bridge.setPendingPlay(u"8"_s);
    // Replaces the id alone. The time on file was stored for request 8, so request 7 may neither
    // use it nor remove it.
    group.setValue(kPending, "7");
    EXPECT_FALSE(bridge.takePendingPlay());
    EXPECT_TRUE(widgetView().contains(kTime)) << "the time of request 8 is not taken by request 7";
}

TEST_F(WidgetBridgeTest, PickupHoldsAnIdUntilItsChannelIsKnownOrANewerRequestComes) {
    PlayChannelPickup pickup(bridge);
    const QList<Channel> loaded{channel(u"7"_s, u"Seven"_s), channel(u"42"_s, u"Jazz"_s)};

    // Stored before the channel lists loaded: held, then played once they have.
    bridge.setPendingPlay(u"42"_s);
    // With no channels to match, the id still leaves the app group; from here the pickup's held
    // copy is the only one.
    EXPECT_FALSE(pickup.pickUp({}));
    EXPECT_EQ(pickup.heldId(), u"42"_s);
    EXPECT_FALSE(widgetView().contains(kPending));
    EXPECT_EQ(pickup.pickUp(loaded), loaded[1]);
    EXPECT_FALSE(pickup.heldId());
    EXPECT_FALSE(pickup.pickUp(loaded)) << "played once";

    // An id of no channel is held; a later id waits in the app group until a newer request comes.
    bridge.setPendingPlay(u"nope"_s);
    EXPECT_FALSE(pickup.pickUp(loaded));
    bridge.setPendingPlay(u"7"_s);
    // While an id is held, the app group is not consulted, so "7" stays there although its channel
    // is loaded.
    EXPECT_FALSE(pickup.pickUp(loaded));
    EXPECT_EQ(pickup.heldId(), u"nope"_s);
    EXPECT_EQ(widgetView().value(kPending), Json("7"));
    // Announces a newer request, which lets the stored id take the place of the held one. Without
    // this call the unknown id would go on blocking it.
    pickup.requestArrived();
    EXPECT_EQ(pickup.pickUp(loaded), loaded[0]);

    // An empty id is never taken.
    bridge.setPendingPlay(u""_s);
    EXPECT_FALSE(pickup.pickUp(loaded));
    EXPECT_FALSE(pickup.heldId());
}

} // namespace
