// Playback change tracking and now-playing publication with the real stores: which changes reach
// the window, and what the widget, the desktop's display and the error log receive.
#include "AppFixture.h"

#include "Marlune/app/NowPlayingPublisher.h"
#include "Marlune/app/PlaybackTracking.h"
#include "Marlune/friends/FriendsStore.h"
#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/sources/MusicChoiceStore.h"
#include "Marlune/streamserver/CastManager.h"
#include "Marlune/system/WidgetBridge.h"
#include "support/FakeCore.h"

#include "marlune.h"

#include <QSignalSpy>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

namespace {

// The query is part of the route, so the tests register the fixture reply under the whole string.
const QString kLookAroundPath = u"/playbackservices/v1/live/lookAround?entityIds=any"_s;

// The URL is built from the id, so channels with different ids also differ in URL.
Channel channel(const QString &id, const QString &name, const QString &logo = {},
                const QString &catName = {}) {
    return Channel{id, name, logo, catName, u"http://127.0.0.1:9/"_s + id};
}

// The artist is fixed, so two calls with the same arguments build the same entry. The tests use
// this to publish an unchanged map.
XMFeedEntry feedEntry(const QString &slug, const QString &title) {
    return XMFeedEntry{slug, XMTrack{title, {u"Alpha"_s}}, std::nullopt};
}

// Adds the real stores on top of the fixture, built anew for each test.
class NowPlayingTest : public AppFixture {
protected:
    void SetUp() override {
        // Must come first, because environment() dereferences pointers that the base SetUp fills.
        AppFixture::SetUp();
        stores = std::make_unique<AppStores>(environment());
    }
    void TearDown() override {
        // The stores go before the clock, the HTTP client and the settings they were built from.
        stores.reset();
        AppFixture::TearDown();
    }
    std::unique_ptr<AppStores> stores;
};

} // namespace

// All callbacks append to one list, so the final comparison checks their order as well as their
// number.
TEST_F(NowPlayingTest, TrackingCallsOnlyWhenAWatchedValueChanged) {
    QStringList calls;
    std::optional<Channel> last;
    const Channel pop = channel(u"201"_s, u"US: Music Choice Pop"_s);
    // Gives the store a channel that the crowd entry further down can belong to.
    stores->mcStore->setAllChannelsProvider([pop] { return QList<Channel>{pop}; });
    // The callbacks hold references to calls and last, which are declared earlier and so outlive
    // the tracking.
    PlaybackTracking tracking(
        {*stores->castManager, *stores->mcStore, *stores->xmStore, *stores->sxmLookaroundStore,
         *stores->player, [&] { return last; }},
        {[&](bool connected) { calls << u"cast "_s + (connected ? u"on"_s : u"off"_s); },
         [&] { calls << u"refresh"_s; },
         [&](const std::optional<Channel> &c) { calls << u"current "_s + (c ? c->id : u"none"_s); },
         [&](const std::optional<Channel> &c) { calls << u"last "_s + (c ? c->id : u"none"_s); }});
    EXPECT_TRUE(calls.isEmpty()) << "first values are only remembered";

    stores->castManager->setConnected(true);
    stores->castManager->setConnected(false);

    // Each changed map refreshes once; a republished equal map refreshes nothing.
    stores->xmStore->apply({{u"hits1"_s, feedEntry(u"hits1"_s, u"Night Song"_s)}}, true);
    stores->xmStore->apply({{u"hits1"_s, feedEntry(u"hits1"_s, u"Night Song"_s)}}, true);
    // The entry is filed under the key that LogoCache derives from the channel's name and URL, so
    // it has to be built from the same pop channel.
    const QByteArray crowd = QByteArray::fromStdString(
        Json{{LogoCache::crowdKey(pop.name, pop.url).toStdString(),
              {{"title", "Song A"}, {"artist", "Artist A"}, {"identified_at", 1700000000}, {"age_s", 3}}}}
            .dump());
    meta.route(u"/mc/now-playing"_s, 200, crowd);
    // The first refresh brings in the new entry; the second gets the same reply and must add no
    // call.
    runTask(stores->mcStore->refreshNowPlaying());
    runTask(stores->mcStore->refreshNowPlaying());
    meta.routeFile(kLookAroundPath, u"lookaround.json"_s);
    // The same pair of steps for the third source: one changed map, then an equal one.
    runTask(stores->sxmLookaroundStore->refresh());
    runTask(stores->sxmLookaroundStore->refresh());

    // Stopping reports none; the same channel again after a stop reports it again.
    const Channel hits = channel(u"101"_s, u"Hits 1"_s);
    stores->player->play(hits);
    stores->player->stop();
    stores->player->play(hits);

    // last is still empty, as it was at construction, so this reports nothing. The call after the
    // assignment reports 101, and the one after that finds no change.
    tracking.lastChannelMayHaveChanged();
    last = hits;
    tracking.lastChannelMayHaveChanged();
    tracking.lastChannelMayHaveChanged();

    // The three refreshes are one each from the satellite feed, the crowd feed and the look-around
    // data, although each was updated twice.
    EXPECT_EQ(calls, (QStringList{u"cast on"_s, u"cast off"_s, u"refresh"_s, u"refresh"_s, u"refresh"_s,
                                  u"current 101"_s, u"current none"_s, u"current 101"_s, u"last 101"_s}));
}

TEST_F(NowPlayingTest, PublishesTheActiveTrackToTheWidgetAndTheDesktopOnChangeOnly) {
    WidgetBridge widgets(*appGroup);
    // Connected before the publisher exists, so the first reload is counted too.
    QSignalSpy reloads(&widgets, &WidgetBridge::timelinesReloadRequested);
    std::optional<Channel> active;
    NowPlayingPublisher publisher({*stores->player, *stores->mcStore, *stores->sxmLookaroundStore,
                                   *stores->xmStore, *stores->friendsStore, widgets, clock,
                                   [&] { return active; }});
    // Parses the stored record afresh on each call and gives a null value when the key is absent.
    const auto stored = [&]() -> Json {
        const auto bytes = appGroup->data(QLatin1String(WidgetBridge::kNowPlayingKey));
        return bytes ? Json::parse(bytes->toStdString()) : Json();
    };

    // Nothing written in this run: nothing to withdraw, whatever an earlier run left stays.
    publisher.refreshNowPlaying();
    EXPECT_EQ(reloads.count(), 0);

    // The feed entry is filed under the slug hits1 while the channel is called Hits 1; the title
    // expected below shows that the two are matched.
    stores->xmStore->apply({{u"hits1"_s, feedEntry(u"hits1"_s, u"Night Song"_s)}}, true);
    active = channel(u"101"_s, u"Hits 1"_s, u"http://img.test/hits.png"_s);
    publisher.refreshNowPlaying();
    // Moves the fake clock between two otherwise equal publications, so the count of 1 shows that
    // time alone causes no reload.
    clock.advance(std::chrono::seconds(30));
    publisher.refreshNowPlaying(); // only the time differs
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(stored()["songTitle"], "Night Song");
    EXPECT_EQ(stored()["channelName"], "Hits 1");
    EXPECT_EQ(stored()["channelLogoURL"], "http://img.test/hits.png");
    // Fatal on failure, because the next line dereferences the value.
    ASSERT_TRUE(stores->player->nowPlayingInfo());
    EXPECT_EQ(stores->player->nowPlayingInfo()->title, u"Night Song"_s);

    // A library song is published under the server's name with its own title, artist and cover.
    active = channel(u"mrl-9"_s, u"So What"_s, u"http://srv.test/cover?id=9"_s,
                     u"Miles Davis  \u00b7  Kind of Blue"_s);
    publisher.refreshNowPlaying();
    EXPECT_EQ(reloads.count(), 2);
    EXPECT_EQ(stored()["channelName"], "Marlune Server");
    // The artist is the part of the category text before the dot: "Miles Davis  ·  Kind of Blue"
    // gives "Miles Davis".
    EXPECT_EQ(stored()["songArtist"], "Miles Davis");
    EXPECT_EQ(stored()["artURL"], "http://srv.test/cover?id=9");
    EXPECT_EQ(stores->player->nowPlayingInfo()->title, u"So What"_s);
    // Without a category or a logo the song still resolves, with an empty artist and no cover.
    const auto noCategory = publisher.resolveTrack(channel(u"mrl-1"_s, u"Untitled"_s));
    ASSERT_TRUE(noCategory);
    EXPECT_EQ(noCategory->artist, u"");
    EXPECT_EQ(noCategory->artURL, std::nullopt);

    // Playback ended everywhere: withdrawn once.
    active.reset();
    // The first call removes the record and raises the count from 2 to 3; the second finds nothing
    // left to withdraw.
    publisher.refreshNowPlaying();
    publisher.refreshNowPlaying();
    EXPECT_EQ(reloads.count(), 3);
    EXPECT_FALSE(appGroup->contains(QLatin1String(WidgetBridge::kNowPlayingKey)));
}

TEST_F(NowPlayingTest, AFailingResolutionIsLoggedAndPublishesTheChannelWithoutASong) {
    WidgetBridge widgets(*appGroup);
    const Channel hits = channel(u"101"_s, u"Hits 1"_s);
    std::optional<Channel> active = hits;
    NowPlayingPublisher publisher({*stores->player, *stores->mcStore, *stores->sxmLookaroundStore,
                                   *stores->xmStore, *stores->friendsStore, widgets, clock,
                                   [&] { return active; }});
    stores->xmStore->apply({{u"hits1"_s, feedEntry(u"hits1"_s, u"Night Song"_s)}}, true);
    // Only track.resolve is made to fail. Other methods go on to the real core, so the rest of the
    // publication works as usual.
    FakeCore core([](const std::string &method, const std::string &params) {
        if (method == "track.resolve")
            return FakeAnswer{false, -32063, R"({"message":"boom","code":-32063,"variant":"Panic"})"};
        std::int32_t code = 0;
        char *answer = marlune_dispatch(method.c_str(), params.c_str(), &code);
        // Built before the string is released, since answer must not be read after
        // marlune_free_string.
        FakeAnswer out{false, code, answer};
        marlune_free_string(answer);
        return out;
    });
    publisher.refreshNowPlaying();
    // Lets queued events run before the log is examined.
    QCoreApplication::processEvents();
    bool logged = false;
    // One matching entry is enough, and only the start of its message is compared, so the rest of
    // the text may change.
    for (const auto &entry : ErrorLog::shared().entries())
        logged |= entry.tag == u"TrackInfoResolver" && entry.message.startsWith(u"core dispatch failed: ");
    EXPECT_TRUE(logged);
    const auto bytes = appGroup->data(QLatin1String(WidgetBridge::kNowPlayingKey));
    ASSERT_TRUE(bytes);
    const Json record = Json::parse(bytes->toStdString());
    // The record is still written for the channel, with the title as an empty string.
    EXPECT_EQ(record["channelId"], "101");
    EXPECT_EQ(record["songTitle"], "");
    // The desktop keeps what the player set for the channel: no song replaces it.
    EXPECT_FALSE(stores->player->nowPlayingInfo() &&
                 stores->player->nowPlayingInfo()->title == u"Night Song"_s);
}

TEST_F(NowPlayingTest, LogoOfThePaneFollowsTheShowOnAir) {
    WidgetBridge widgets(*appGroup);
    // No channel is active here, because the test asks for logos directly and publishes nothing.
    NowPlayingPublisher publisher({*stores->player, *stores->mcStore, *stores->sxmLookaroundStore,
                                   *stores->xmStore, *stores->friendsStore, widgets, clock,
                                   [] { return std::optional<Channel>(); }});
    meta.routeFile(kLookAroundPath, u"lookaround.json"_s);
    // Has to finish before the first logo is asked for, as the show's image comes from this data.
    runTask(stores->sxmLookaroundStore->refresh());
    const auto drive =
        publisher.nowPlayingLogoURL(channel(u"101"_s, u"Hits 1"_s, u"http://img.test/hits.png"_s));
    ASSERT_TRUE(drive);
    // The show's image, through the satellite image server (its key is in the encoded path).
    const QByteArray key =
        QByteArray::fromBase64(QUrl(*drive).path().mid(1).toLatin1(),
                               QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The image path sits Base64url-encoded behind the leading slash of the URL, so it is decoded
    // before the search. Looking for a part of it leaves the rest of the key open.
    EXPECT_TRUE(key.contains("shows/drive.jpg")) << drive->toStdString();
    // This channel has no show in the look-around data, so its own logo is returned.
    EXPECT_EQ(publisher.nowPlayingLogoURL(channel(u"1"_s, u"Jazz"_s, u"http://img.test/jazz.png"_s)),
              u"http://img.test/jazz.png"_s);
    // With neither a show nor a logo of its own, the answer is an empty optional and not an empty
    // string.
    EXPECT_EQ(publisher.nowPlayingLogoURL(channel(u"2"_s, u"Jazz"_s)), std::nullopt);
    // A library song gives no logo here, even though its channel carries an image URL.
    EXPECT_EQ(publisher.nowPlayingLogoURL(channel(u"mrl-3"_s, u"Song"_s, u"http://srv.test/c.jpg"_s)),
              std::nullopt);
}
