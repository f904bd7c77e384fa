// MusicChoiceStore: the Music Choice channels of the primary provider, and the crowd feed, the
// identify reports and recognition matches against the fixture service API.
#include "Marlune/sources/MusicChoiceStore.h"

#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "SourcesFixture.h"

#include <QProcessEnvironment>
#include <QSignalSpy>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kKey = QString(64, u'f');

class FakePlayer : public CrowdPlayer {
public:
    std::optional<Channel> currentChannel() const override { return channel; }
    std::optional<TaggedMatch> shazamMatch() const override { return match; }
    // The value is stored before the signal goes out: a directly connected slot runs inside the
    // emit and reads currentChannel() from there, so in the other order it would see the previous
    // channel.
    void play(std::optional<Channel> c) {
        channel = std::move(c);
        Q_EMIT currentChannelChanged();
    }
    void recognise(std::optional<TaggedMatch> m) {
        match = std::move(m);
        Q_EMIT shazamMatchChanged();
    }
    std::optional<Channel> channel;
    std::optional<TaggedMatch> match;
};

} // namespace

// Builds one store on the fixture's settings, client and clock, with two providers that read
// known, withPlayer and player anew on each call. Tests can therefore change those members after
// SetUp(), and the store sees the change when it next asks.
class MusicChoiceStoreTest : public SourcesFixture {
protected:
    void SetUp() override {
        SourcesFixture::SetUp();
        // Starts out empty instead of copying the process environment, so variables set on the
        // machine running the tests cannot change the outcome.
        QProcessEnvironment env;
        env.insert(u"MARLUNE_API_BASE_URL"_s, base());
        env.insert(u"MARLUNE_SERVICE_API_KEY"_s, kKey);
        config = RuntimeConfig(dirs.configHome() + u"/none.conf"_s, env);
        store = std::make_unique<MusicChoiceStore>(*settings, *http, clock, config);
        store->setAllChannelsProvider([this] { return known; });
        store->setPlayerProvider([this]() -> CrowdPlayer * { return withPlayer ? &player : nullptr; });
    }
    // The store goes first because it was built on *settings and *http, which belong to the base
    // fixture.
    void TearDown() override {
        store.reset();
        SourcesFixture::TearDown();
    }
    // Gives a channel the form load() gives it for the login user and pass, with the logo left
    // empty. For id 201 the address ends in /live/user/pass/201.m3u8.
    Channel mc(const QString &id, const QString &name) {
        return Channel{id, name, QString(), u"US: Music Choice"_s,
                       base(u"/live/user/pass/"_s + id + u".m3u8"_s)};
    }
    std::vector<SeenRequest> crowdRequests() {
        std::vector<SeenRequest> out;
        for (auto &r : requests())
            if (r.target.startsWith(u"/mc/"_s)) out.push_back(r);
        return out;
    }
    size_t identifyCount() {
        size_t n = 0;
        for (auto &r : crowdRequests())
            n += r.target == u"/mc/identify"_s;
        return n;
    }

    RuntimeConfig config;
    FakePlayer player;
    bool withPlayer = true;
    QList<Channel> known;
    std::unique_ptr<MusicChoiceStore> store;
};

// Two filters are at work: streams are requested for category 2 alone, and a channel inside that
// category that does not belong is then dropped as well.
TEST_F(MusicChoiceStoreTest, LoadsMusicChoiceStreamsOfMusicChoiceCategories) {
    useProvider();
    QSignalSpy loaded(store.get(), &MusicChoiceStore::hasLoadedChanged);
    runTask(store->load());
    EXPECT_EQ(targets(),
              (QStringList{
                  u"/player_api.php?username=user&password=pass&action=get_live_categories"_s,
                  u"/player_api.php?username=user&password=pass&action=get_live_streams&category_id=2"_s,
              }));
    ASSERT_EQ(store->channels().size(), 2); // "Some Other Channel" is no Music Choice channel
    EXPECT_EQ(store->channels()[0],
              (Channel{u"201"_s, u"US: Music Choice Pop"_s, u"http://logos.test/201.png"_s,
                       u"US: Music Choice"_s, base(u"/live/user/pass/201.m3u8"_s)}));
    EXPECT_EQ(store->channels()[1].logo, QString());
    EXPECT_TRUE(store->hasLoaded());
    EXPECT_FALSE(store->hasError());
    EXPECT_EQ(loaded.count(), 1);
}

TEST_F(MusicChoiceStoreTest, NoMusicChoiceCategoryIsAnEmptyListNotAnError) {
    configure({{"categories", Doc::array({{{"category_id", "1"}, {"category_name", "SiriusXM | Hits"}}})}});
    useProvider();
    runTask(store->load());
    EXPECT_TRUE(store->channels().isEmpty());
    EXPECT_FALSE(store->hasError());
    EXPECT_TRUE(store->hasLoaded());
}

TEST_F(MusicChoiceStoreTest, PlaylistProviderHasNoMusicChoiceChannelsAndAsksNothing) {
    usePlaylist(u"lf.m3u"_s);
    runTask(store->load());
    EXPECT_TRUE(store->channels().isEmpty());
    EXPECT_FALSE(store->hasError());
    EXPECT_TRUE(store->hasLoaded());
    EXPECT_TRUE(targets().isEmpty());
}

TEST_F(MusicChoiceStoreTest, FailureKeepsTheListAndLogsUnderMc) {
    useProvider();
    runTask(store->load());
    ASSERT_EQ(store->channels().size(), 2);
    // The second step of load() is the one that fails here, after the categories have been
    // answered. A list cleared at the start or between the steps would show up as a size other
    // than 2.
    configure({{"streamStatus", {{"2", 500}}}});
    runTask(store->load());
    EXPECT_EQ(store->error(),
              u"Your provider returned an error (HTTP 500).\nPlease try again in a moment."_s);
    EXPECT_EQ(store->channels().size(), 2);
    EXPECT_EQ(errorLogLines(),
              QStringList{u"mc|fetchChannels failed: Server returned HTTP 500. Response: stream error"_s});
}

TEST_F(MusicChoiceStoreTest, AlwaysAsksTheStoredPrimaryProvider) {
    AppSettings s(base(u"/"_s), u"user"_s, u"pass"_s);
    s.secondaryServerUrl = base(u"/second/"_s);
    s.secondaryUsername = u"other"_s;
    s.secondaryPassword = u"secret"_s;
    s.useSecondary = true;
    settings->save(s);
    runTask(store->load());
    EXPECT_TRUE(targets()[0].startsWith(u"/player_api.php?username=user&password=pass"_s));
}

TEST_F(MusicChoiceStoreTest, RefreshMapsTheCrowdFeedOntoKnownChannels) {
    // Three channels are known and the feed has entries for two of them. The match is by
    // lower-case name, as in the key "us: music choice pop" for channel 201, while the result is
    // keyed by channel id. Channel 999 has no entry and gets no track.
    known = {mc(u"201"_s, u"US: Music Choice Pop"_s), mc(u"203"_s, u"US: Music Choice Jazz"_s),
             mc(u"999"_s, u"Unknown Channel"_s)};
    runTask(store->refreshNowPlaying());
    const auto seen = crowdRequests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, u"GET"_s);
    EXPECT_EQ(seen[0].target, u"/mc/now-playing"_s);
    EXPECT_EQ(seen[0].headerCount("X-API-Key"), 1);
    EXPECT_EQ(seen[0].header("X-API-Key"), kKey);

    EXPECT_EQ(store->crowdSnapshot().size(), 2);
    ASSERT_EQ(store->nowPlaying().size(), 2);
    EXPECT_EQ(store->nowPlaying()[u"201"_s],
              (MCTrack{u"Song A"_s, u"Artist A"_s, QUrl(u"https://art.test/a.jpg"_s)}));
    EXPECT_EQ(store->nowPlaying()[u"203"_s], (MCTrack{u"Song J"_s, u"Artist J"_s, std::nullopt}));
}

TEST_F(MusicChoiceStoreTest, AnOlderFeedAnswerNeverReplacesANewerOne) {
    // A client whose answers are released by hand is needed here, because the order in which a
    // server's answers arrive cannot be fixed.
    FakeHttpClient fake;
    MusicChoiceStore racing(*settings, fake, clock, config);
    known = {mc(u"201"_s, u"US: Music Choice Pop"_s)};
    racing.setAllChannelsProvider([this] { return known; });
    const auto feed = [](const char *title) {
        const Doc body{{"us: music choice pop",
                        {{"title", title}, {"artist", "A"}, {"identified_at", 1.0}, {"age_s", 1}}}};
        return HttpResponse{200, {}, QByteArray::fromStdString(body.dump())};
    };
    auto older = racing.refreshNowPlaying();
    auto newer = racing.refreshNowPlaying();
    ASSERT_EQ(fake.pendingCount(), 2);
    // Both requests are in flight, so the second refresh neither waited for the first nor was
    // folded into it. Index 1 is the later request and is answered first, giving "New". The answer
    // to request 0 then completes its task but must leave both nowPlaying() and crowdSnapshot()
    // alone.
    fake.respond(1, feed("New"));
    fake.respond(0, feed("Old"));
    ASSERT_TRUE(older.isReady() && newer.isReady());
    EXPECT_EQ(racing.nowPlaying().value(u"201"_s).title, u"New"_s);
    EXPECT_EQ(racing.crowdSnapshot().begin()->title, u"New"_s);
}

TEST_F(MusicChoiceStoreTest, AFeedWithOneBadEntryChangesNothing) {
    known = {mc(u"201"_s, u"US: Music Choice Pop"_s)};
    runTask(store->refreshNowPlaying());
    ASSERT_EQ(store->nowPlaying().size(), 1);
    // A feed is taken whole or not at all. The first two cases each lack one required member, the
    // third is a list where an object belongs. The title "New" would become visible if part of an
    // entry were let through.
    const Doc bad[] = {
        {{"us: music choice pop", {{"title", "New"}, {"artist", "X"}, {"identified_at", 1}}}}, // no age_s
        {{"us: music choice pop", {{"artist", "X"}, {"identified_at", 1}, {"age_s", 1}}}},     // no title
        Doc::array(),
    };
    for (const Doc &feed : bad) {
        configure({{"crowd", feed}});
        runTask(store->refreshNowPlaying());
        EXPECT_EQ(store->nowPlaying()[u"201"_s].title, u"Song A"_s) << feed.dump();
        EXPECT_EQ(store->crowdSnapshot().size(), 2) << feed.dump();
    }
    // A wrong key is refused by the service; nothing changes either.
    config = RuntimeConfig(dirs.configHome() + u"/none.conf"_s, [&] {
        QProcessEnvironment env;
        env.insert(u"MARLUNE_API_BASE_URL"_s, base());
        env.insert(u"MARLUNE_SERVICE_API_KEY"_s, u"wrong"_s);
        return env;
    }());
    // Apart from the key this feed is acceptable: InvalidArtGivesATrackWithoutArt loads the same
    // body and gets "New". The title can stay "Song A" only because of the key, which relies on
    // the store reading the fixture's config object when it sends, not a copy made in SetUp().
    configure({{"crowd",
                {{"us: music choice pop",
                  {{"title", "New"},
                   {"artist", "X"},
                   {"art", "not a url"},
                   {"identified_at", 1},
                   {"age_s", 1}}}}}});
    runTask(store->refreshNowPlaying());
    EXPECT_EQ(store->nowPlaying()[u"201"_s].title, u"Song A"_s);
}

// A missing title or age_s rejects the whole feed, but art is optional: an unusable address costs
// just the picture, and the track is still shown.
TEST_F(MusicChoiceStoreTest, InvalidArtGivesATrackWithoutArt) {
    known = {mc(u"201"_s, u"US: Music Choice Pop"_s)};
    configure({{"crowd",
                {{"us: music choice pop",
                  {{"title", "New"},
                   {"artist", "X"},
                   {"art", "not a url"},
                   {"identified_at", 1},
                   {"age_s", 1}}}}}});
    runTask(store->refreshNowPlaying());
    EXPECT_EQ(store->nowPlaying()[u"201"_s], (MCTrack{u"New"_s, u"X"_s, std::nullopt}));
}

TEST_F(MusicChoiceStoreTest, MonitoringStartsOnceAndOnlyWithAPlayer) {
    known = {mc(u"201"_s, u"US: Music Choice Pop"_s)};
    withPlayer = false;
    store->startMonitoring();
    EXPECT_FALSE(store->isMonitoring());
    QCoreApplication::processEvents();
    EXPECT_TRUE(crowdRequests().empty());

    withPlayer = true;
    store->startMonitoring();
    // The second call must add nothing. The player holds no channel yet, and that empty value
    // still triggers a refresh on subscription, so one start makes 1 + 1 = 2 requests.
    store->startMonitoring();
    EXPECT_TRUE(store->isMonitoring());
    // One refresh for the channel delivered at subscription, one for the poll's first round.
    ASSERT_TRUE(waitUntil([&] { return crowdRequests().size() == 2 && clock.pendingCount() == 1; }));
    // The poll waits 20 seconds: nothing may be sent at 19, and one more second brings request 3.
    // Time can be moved here because the wait above also saw the poll's timer pending; moved
    // earlier, the poll would count from a later start.
    clock.advance(19s);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(crowdRequests().size(), 2u);
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return crowdRequests().size() == 3; }));

    // Another channel with the same id refreshes nothing; no channel at all does.
    player.play(mc(u"201"_s, u"US: Music Choice Pop"_s));
    ASSERT_TRUE(waitUntil([&] { return crowdRequests().size() == 4; }));
    player.play(mc(u"201"_s, u"Renamed"_s));
    // Going from 201 to no channel counts as a change, the new name under id 201 does not. Five
    // requests are expected after both calls; a refresh for the rename would make six.
    player.play(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return crowdRequests().size() == 5; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(crowdRequests().size(), 5u);
}

TEST_F(MusicChoiceStoreTest, MonitoringStartsOnceEvenWhenThePlayerGoesAway) {
    known = {mc(u"201"_s, u"US: Music Choice Pop"_s)};
    auto first = std::make_unique<FakePlayer>();
    FakePlayer second;
    CrowdPlayer *current = first.get();
    store->setPlayerProvider([&] { return current; });
    store->startMonitoring();
    ASSERT_TRUE(waitUntil([&] { return crowdRequests().size() == 2 && clock.pendingCount() == 1; }));

    // Until the next line runs, current still points at the destroyed player, so no event may be
    // processed and no store method called between the two.
    first.reset();
    current = &second;
    store->startMonitoring();
    EXPECT_TRUE(store->isMonitoring());
    second.play(mc(u"201"_s, u"US: Music Choice Pop"_s));
    // Real time passes while the fake clock stands still. The running poll stays asleep, so a new
    // request could come only from a second start or from the new player.
    runEventLoopFor(300ms);
    EXPECT_EQ(crowdRequests().size(), 2u) << "neither a second poll nor the new player's channel";
    EXPECT_EQ(clock.pendingCount(), 1);
    clock.advance(20s);
    ASSERT_TRUE(waitUntil([&] { return crowdRequests().size() == 3 && clock.pendingCount() == 1; }));
}

TEST_F(MusicChoiceStoreTest, MatchesUpdateThePlayingChannelAndAreReportedOnce) {
    const Channel pop = mc(u"201"_s, u"US: Music Choice Pop"_s);
    const Channel radio{u"rb-uuid-1"_s, u"Rock One"_s, QString(), QString(), u"http://r1.test/stream"_s};
    known = {pop, radio};
    player.channel = pop;
    store->startMonitoring();
    ASSERT_TRUE(waitUntil([&] { return crowdRequests().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return store->nowPlaying().contains(u"201"_s); }));

    const MCTrack heard{u"Heard"_s, u"Singer"_s, QUrl(u"https://art.test/h.jpg"_s)};
    const TaggedMatch onPop{u"201"_s, heard, 12.5, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    // The new track is visible as soon as this returns, before any event is processed, whereas the
    // report travels to the server and has to be waited for.
    player.recognise(onPop);
    EXPECT_EQ(store->nowPlaying()[u"201"_s], heard);
    ASSERT_TRUE(waitUntil([&] { return identifyCount() == 1; }));
    const auto reports = crowdRequests();
    const auto &report = reports.back();
    EXPECT_EQ(report.method, u"POST"_s);
    EXPECT_EQ(report.header("Content-Type"), u"application/json"_s);
    EXPECT_EQ(report.header("X-API-Key"), kKey);
    EXPECT_EQ(Doc::parse(report.body.toStdString()), (Doc{{"channel", "us: music choice pop"},
                                                          {"title", "Heard"},
                                                          {"artist", "Singer"},
                                                          {"art", "https://art.test/h.jpg"}}));

    // The same match again (even after the player cleared it) is handled once; a new time is new.
    player.recognise(std::nullopt);
    player.recognise(onPop);
    TaggedMatch later = onPop;
    // One second is enough to make this a new match although channel and song are unchanged. The
    // last two calls thus add one report, for a total of 2; a report for the repeat would upset
    // the exact counts below.
    later.matchedAt = later.matchedAt.addSecs(1);
    player.recognise(later);
    ASSERT_TRUE(waitUntil([&] { return identifyCount() == 2; }));

    // A channel that is not playing is reported under its crowd key but not shown.
    player.recognise(TaggedMatch{u"rb-uuid-1"_s, MCTrack{u"T"_s, u"A"_s, std::nullopt}, 1, later.matchedAt});
    ASSERT_TRUE(waitUntil([&] { return identifyCount() == 3; }));
    EXPECT_FALSE(store->nowPlaying().contains(u"rb-uuid-1"_s));
    const auto last = Doc::parse(crowdRequests().back().body.toStdString());
    EXPECT_TRUE(QString::fromStdString(last["channel"]).startsWith(u"u:"_s));
    EXPECT_FALSE(last.contains("art"));

    // A match on no known channel is neither shown nor reported.
    player.recognise(TaggedMatch{u"nope"_s, heard, 1, later.matchedAt});
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(identifyCount(), 3u);

    // The playing channel keeps its recognised song over the feed's.
    runTask(store->refreshNowPlaying());
    // The feed's own entry for this channel is "Song A", so a refresh that overwrote the
    // recognised song would be seen here.
    EXPECT_EQ(store->nowPlaying()[u"201"_s], heard);
}

TEST_F(MusicChoiceStoreTest, CrowdEntryIsFreshStrictlyBelowTheMaximumAge) {
    const Channel pop = mc(u"201"_s, u"US: Music Choice Pop"_s);
    known = {pop};
    // The entry is 10 seconds old by both members: identified_at lies 10 before 1'700'000'000 and
    // age_s is 10. With a limit of 10 the comparison 10 < 10 fails, with 10.5 it passes.
    configure(
        {{"crowd",
          {{"us: music choice pop",
            {{"title", "T"}, {"artist", "A"}, {"identified_at", 1'700'000'000 - 10}, {"age_s", 10}}}}}});
    runTask(store->refreshNowPlaying());
    EXPECT_FALSE(store->isCrowdFresh(pop, 10));
    EXPECT_TRUE(store->isCrowdFresh(pop, 10.5));
    EXPECT_FALSE(store->isCrowdFresh(mc(u"1"_s, u"Other"_s), 1e9));
}
