// The now-playing panel's and sheet's presenters: their text rules from the examples of their
// behaviour, with the real core answering "track.resolve", and their wiring to the real playback
// engine, lyrics store, duration lookup (against the metadata fixture server), cast state and a
// speaker manager stand-in.
#include "NowPlayingFakes.h"

#include "Marlune/metadata/LyricsStore.h"
#include "Marlune/metadata/TrackDurationLookup.h"
#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/nowplaying/AudioLine.h"
#include "Marlune/nowplaying/NowPlayingDetailPresenter.h"
#include "Marlune/nowplaying/NowPlayingSheetPresenter.h"
#include "Marlune/nowplaying/SongTransport.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/streamserver/CastManager.h"

#include "FakeCore.h"
#include "MetadataServer.h"
#include "TestEnvironment.h"

#include <QCoro/QCoroTimer>

#include <QDesktopServices>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marlune;
using namespace marlune::nowplaying;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using app::Channel;

namespace {

Channel station(const QString &id, const QString &name = u"Hits One"_s, const QString &logo = {}) {
    return Channel{id, name, logo, u"Pop"_s, u"http://stream/"_s + id};
}

// The artist is fixed and there is no artwork, so a test can tie a match to a channel and a song
// only through the channel id and the title. The offset is how many seconds into the song playback
// was at the moment `at`; the progress tests add the time passed since then to it.
app::TaggedMatch matchOn(const QString &channelId, const QString &title, const QDateTime &at,
                         double offset = 0) {
    return app::TaggedMatch{channelId, app::MCTrack{title, u"Heard Artist"_s, std::nullopt}, offset, at};
}

// Receives the addresses the app asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The handler is registered for the whole process and for https only. Qt finds the slot by its
    // name at run time, so `open` has to stay a slot taking a QUrl. The destructor unregisters it,
    // because the registration would otherwise outlive the object it points to.
    UrlCatcher() { QDesktopServices::setUrlHandler(u"https"_s, this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(u"https"_s); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// ---- The panel ----

TEST(NowPlayingDetailRules, LinesFromPlexTrackResolvedTrackGuideAndChannel) {
    const Channel hits = station(u"7"_s);
    const QList<app::EPGEntry> guide{{u"Morning Show"_s, {}, u"06:00"_s, u"09:00"_s, 0}};
    const app::PlexTrack plex{u"p1"_s, u"Plex Song"_s, u"Plex Artist"_s, u"Plex Album"_s, {}, {},
                              {},      u"/k"_s};
    // The inputs are given in the order channel, guide, Plex track, Plex thumbnail, and the
    // expected lines as title, subtitle, detail. Each case takes away or spoils a stronger source
    // so that the next one shows: Plex first, then the resolved track, then the guide, then the
    // channel name. The name is printed on failure to tell which row broke.
    const struct {
        const char *name;
        DetailInputs in;
        std::optional<app::ResolvedTrack> track;
        DetailRules::Lines lines;
    } cases[] = {
        {"plex wins over a channel",
         {hits, guide, plex, {}},
         app::ResolvedTrack{u"T"_s, u"A"_s, {}},
         {u"Plex Song"_s, u"Plex Artist"_s, u"Plex Album"_s}},
        {"resolved track",
         {hits, {}, {}, {}},
         app::ResolvedTrack{u"Song"_s, u"Artist"_s, {}},
         {u"Song"_s, u"Artist"_s, u"Hits One"_s}},
        {"artist equal to the title ignoring case: the channel instead",
         {hits, {}, {}, {}},
         app::ResolvedTrack{u"Echo"_s, u"ECHO"_s, {}},
         {u"Echo"_s, u"Hits One"_s, QString()}},
        {"...and nothing when the channel name is the title",
         {station(u"7"_s, u"Echo"_s), {}, {}, {}},
         app::ResolvedTrack{u"Echo"_s, u"echo"_s, {}},
         {u"Echo"_s, QString(), QString()}},
        {"an empty resolved title falls back to the guide",
         {hits, guide, {}, {}},
         app::ResolvedTrack{QString(), u"Artist"_s, {}},
         {u"Morning Show"_s, u"Artist"_s, u"Hits One"_s}},
        {"a guide whose first title is empty gives an empty title line",
         {hits, QList<app::EPGEntry>{{QString(), {}, u"1"_s, u"2"_s, 0}}, {}, {}},
         std::nullopt,
         {QString(), u"Hits One"_s, u"1 – 2"_s}},
        {"no track: the guide's times",
         {hits, guide, {}, {}},
         std::nullopt,
         {u"Morning Show"_s, u"Hits One"_s, u"06:00 – 09:00"_s}},
        {"no track, no guide", {hits, {}, {}, {}}, std::nullopt, {u"Hits One"_s, QString(), QString()}},
        {"nothing", {}, std::nullopt, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DetailRules::lines(c.in, c.track), c.lines) << c.name;
}

TEST(NowPlayingDetailRules, ArtworkIsPlexThenTrackArtThenTheSecureLogo) {
    // The logo is given as plain http on purpose: the expected result further down is the same
    // address with https, which shows that the scheme is upgraded and not merely copied.
    const Channel logo = station(u"7"_s, u"Hits"_s, u"http://img.example/logo.png"_s);
    const std::optional<QUrl> thumb = QUrl(u"https://plex.example/thumb?X-Plex-Token=t"_s);
    const app::ResolvedTrack art{u"S"_s, u"A"_s, u"https://art.example/a.jpg"_s};
    // The space in the host makes this an invalid QUrl although the string is not empty, so a
    // check for emptiness alone would wrongly accept it.
    const app::ResolvedTrack badArt{u"S"_s, u"A"_s, u"http://bad host/a.jpg"_s};
    EXPECT_EQ(DetailRules::artworkURL({logo, {}, {}, thumb}, art), thumb->toString());
    EXPECT_EQ(DetailRules::artworkURL({logo, {}, {}, {}}, art), u"https://art.example/a.jpg"_s);
    EXPECT_EQ(DetailRules::artworkURL({logo, {}, {}, {}}, badArt), u"https://img.example/logo.png"_s)
        << "art that forms no address falls through to the logo, read as https";
    // The logo is the last source, so when it forms no address either, the result is an empty
    // string and not the broken text.
    EXPECT_EQ(DetailRules::artworkURL({station(u"7"_s, u"X"_s, u"http://bad host/l.png"_s), {}, {}, {}},
                                      std::nullopt),
              QString());
    EXPECT_EQ(DetailRules::artworkURL({station(u"7"_s), {}, {}, {}}, std::nullopt), QString());
}

TEST(NowPlayingDetailRules, ControlsFollowTheTimerAndTheSpeakers) {
    using B = DetailRules::ControlButton;
    // The list sits in its own parentheses because the preprocessor does not treat braces as
    // grouping: the commas inside would otherwise split the macro's arguments.
    EXPECT_EQ(DetailRules::controls(false, false, false),
              (QList<B>{{u"stop"_s, u"stop.fill"_s, false, u"Stop"_s},
                        {u"sleep"_s, u"moon.zzz"_s, false, u"Sleep timer"_s}}));
    // The flags are: timer running, speakers available, speaker active. The second adds the third
    // button; the first and third only switch a button to its filled symbol and active state. So
    // (false, true, false) still has three buttons, with a plain speaker symbol.
    const auto all = DetailRules::controls(true, true, true);
    // This has to be an ASSERT, since the next checks index into the list and would read past its
    // end if a button were missing.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1], (B{u"sleep"_s, u"moon.zzz.fill"_s, true, u"Sleep timer"_s}));
    EXPECT_EQ(all[2], (B{u"sonos"_s, u"hifispeaker.2.fill"_s, true, u"Sonos speakers"_s}));
    EXPECT_EQ(DetailRules::controls(false, true, false)[2],
              (B{u"sonos"_s, u"hifispeaker.2"_s, false, u"Sonos speakers"_s}));
}

// The presenter takes the clock in its constructor, so the clock is declared first: members are
// built in declaration order and destroyed in reverse. Time moves only when a test advances the
// clock, which makes ages and countdowns exact.
class DetailPresenterTest : public ::testing::Test {
protected:
    app::FakeClock clock;
    NowPlayingDetailPresenter presenter{clock};
};

TEST_F(DetailPresenterTest, ShowsTheTrackTheCoreResolvesAndOnlyMatchesHeardOnThisChannel) {
    presenter.setChannel(station(u"7"_s, u"Hits One"_s, u"http://img.example/l.png"_s));
    presenter.setMcTrack(
        app::MCTrack{u"Crowd Song"_s, u"Crowd Artist"_s, QUrl(u"https://art.example/c.jpg"_s)});
    EXPECT_EQ(presenter.titleLine(), u"Crowd Song"_s);
    EXPECT_EQ(presenter.subtitleLine(), u"Crowd Artist"_s);
    EXPECT_EQ(presenter.detailLine(), u"Hits One"_s);
    EXPECT_EQ(presenter.artworkURL(), u"https://art.example/c.jpg"_s);

    // What reaches the core: a match heard elsewhere is left out, one heard here goes with its age.
    std::vector<std::string> sent;
    {
        // The fake core lives only inside these braces, while `sent` is declared outside so that
        // it can be checked afterwards. It answers "null", meaning no track was resolved, because
        // this part is about the request and not the result.
        FakeCore core([&](const std::string &method, const std::string &params) {
            if (method != "track.resolve") return FakeAnswer{false, 0, R"("")"};
            sent.push_back(params);
            return FakeAnswer{false, 0, "null"};
        });
        // The match belongs to channel 8 while channel 7 is showing. It still causes a core call,
        // since the inputs changed, but that call must carry no match.
        presenter.setShazamMatch(matchOn(u"8"_s, u"Elsewhere"_s, clock.now().addSecs(-5)));
        // The fake clock stands still between this line and the call, so the age sent is exactly
        // 2500 ms and can be compared as text.
        presenter.setShazamMatch(matchOn(u"7"_s, u"Here"_s, clock.now().addMSecs(-2500)));
    }
    ASSERT_EQ(sent.size(), 2u) << "one core call per change";
    EXPECT_EQ(sent[0].find("shazamMatch"), std::string::npos);
    // The comparison is on the raw JSON text, so it also relies on the title being the first key
    // of the match object.
    EXPECT_NE(sent[1].find("\"shazamMatch\":{\"title\":\"Here\""), std::string::npos) << sent[1];
    EXPECT_NE(sent[1].find("\"shazamAgeMs\":2500"), std::string::npos) << sent[1];
    EXPECT_EQ(sent[1].find("epg"), std::string::npos) << "the panel sends no guide title";
}

TEST_F(DetailPresenterTest, AFailingCoreLogsEveryEvaluationAndFallsBackToTheChannel) {
    // The fake has to answer the log scrubbing call properly even though everything else fails.
    // Log messages pass through the core as well, and a failure there would keep the expected text
    // from reaching the log.
    FakeCore core([](const std::string &method, const std::string &params) {
        if (method == "redact.scrubLog") // the log keeps the message as given
            return FakeAnswer{false, 0, app::Json(app::Json::parse(params)["message"]).dump()};
        return FakeAnswer{false, -32063, R"({"message":"boom","code":-32063,"variant":"Panic"})"};
    });
    // The error log is shared by the whole process and may already hold entries from other tests,
    // so only entries with this exact tag and message are counted, and the test compares against
    // the count taken before it began.
    const auto logged = [] {
        int n = 0;
        for (const auto &e : app::ErrorLog::shared().entries())
            n += e.tag == u"TrackInfoResolver" && e.message == u"core dispatch failed: boom" ? 1 : 0;
        return n;
    };
    const int before = logged();
    presenter.setChannel(station(u"7"_s, u"Failing FM"_s, u"https://img.example/l.png"_s));
    presenter.setMcTrack(app::MCTrack{u"Crowd Song"_s, u"A"_s, std::nullopt});
    // Two setters ran, and each one makes the presenter ask the core again, hence two more
    // entries. The wait allows for entries that are not yet in the log when the setters return.
    ASSERT_TRUE(waitUntil([&] { return logged() == before + 2; }));
    // With no resolved track and no guide, the title comes from the channel. The crowd-sourced
    // song does not appear, because it reaches the title only through the core's answer.
    EXPECT_EQ(presenter.titleLine(), u"Failing FM"_s);
    EXPECT_EQ(presenter.artworkURL(), u"https://img.example/l.png"_s);
}

TEST_F(DetailPresenterTest, EmptyStateLastPlayedAndControls) {
    EXPECT_FALSE(presenter.showsContent());
    EXPECT_FALSE(presenter.showsLastPlayed());
    presenter.setLastChannel(station(u"3"_s, u"Jazz Club"_s, u"https://img.example/j.png"_s));
    EXPECT_TRUE(presenter.showsLastPlayed());
    EXPECT_EQ(presenter.lastChannelName(), u"Jazz Club"_s);
    QSignalSpy resume(&presenter, &NowPlayingDetailPresenter::resumeRequested);
    presenter.resume();
    EXPECT_EQ(resume.size(), 1);

    // The last channel is still set here. It is hidden because there is content now, not because
    // it was forgotten.
    presenter.setPlexTrack(app::PlexTrack{u"p"_s, u"T"_s, u"A"_s, u"Al"_s, {}, {}, {}, u"/k"_s},
                           std::nullopt);
    EXPECT_TRUE(presenter.showsContent()) << "a Plex track alone is content";
    EXPECT_FALSE(presenter.showsLastPlayed());
}

TEST_F(DetailPresenterTest, SleepTimerDialogAndCountdown) {
    QSignalSpy set(&presenter, &NowPlayingDetailPresenter::sleepTimerRequested);
    QSignalSpy cancel(&presenter, &NowPlayingDetailPresenter::sleepTimerCancelRequested);
    QSignalSpy open(&presenter, &NowPlayingDetailPresenter::sleepOptionsRequested);
    presenter.pressControl(u"sleep"_s);
    EXPECT_EQ(open.size(), 1);
    EXPECT_EQ(presenter.sleepOptions().size(), 4) << "no Turn Off without a timer";
    EXPECT_EQ(presenter.sleepCountdownText(), QString());

    // An option's key is its number of minutes as text, so "15" arrives in the signal as the
    // integer 15.
    presenter.chooseSleepOption(u"15"_s);
    ASSERT_EQ(set.size(), 1);
    EXPECT_EQ(set[0][0].toInt(), 15);
    // Choosing an option only emits a request; the presenter does not start a timer itself. The
    // test plays the owner's part and hands back the end time, 900 s ahead, which reads as 15:00.
    presenter.setSleepUntil(clock.now().addSecs(900));
    EXPECT_EQ(presenter.sleepOptions().first().toMap()[u"key"_s], u"off"_s);
    EXPECT_EQ(presenter.sleepCountdownText(), u"Sleeping in 15:00"_s);
    // 840.1 s of the 900 have passed, leaving 59.9 s. The text shows 0:59, so the remainder is cut
    // to whole seconds and not rounded up to 1:00.
    clock.advance(840'100ms);
    EXPECT_EQ(presenter.sleepCountdownText(), u"Sleeping in 0:59"_s);
    // The two keys together give one cancel request and no new timer request: "off" ends the
    // timer, while "cancel" just closes the dialog.
    presenter.chooseSleepOption(u"off"_s);
    presenter.chooseSleepOption(u"cancel"_s);
    EXPECT_EQ(cancel.size(), 1);
    EXPECT_EQ(set.size(), 1);
}

TEST_F(DetailPresenterTest, SpeakerButtonOutputLineAndOneVolumeCommandPerRelease) {
    EXPECT_EQ(presenter.controls().size(), 2) << "no speaker button without Sonos output";
    FakeSonosManager sonos;
    presenter.setSonosManager(&sonos);
    EXPECT_EQ(presenter.controls().size(), 3);
    EXPECT_FALSE(presenter.showsSonosSection());

    QSignalSpy picker(&presenter, &NowPlayingDetailPresenter::sonosPickerRequested);
    presenter.pressControl(u"sonos"_s);
    EXPECT_EQ(picker.size(), 1);
    EXPECT_FALSE(presenter.pendingSonosChannel().isValid()) << "no channel active: the picker gets none";

    presenter.setChannel(station(u"7"_s));
    presenter.pressControl(u"sonos"_s);
    // The channel is captured when the button is pressed, so the picker keeps its target even if
    // playback ends while it is open, as the next step shows.
    EXPECT_EQ(presenter.pendingSonosChannel().toMap()[u"id"_s], u"7"_s);
    presenter.setChannel(std::nullopt);
    EXPECT_EQ(presenter.pendingSonosChannel().toMap()[u"id"_s], u"7"_s) << "kept until the next press";

    QSignalSpy changed(&presenter, &NowPlayingDetailPresenter::changed);
    sonos.setActiveDevice(u"Kitchen"_s);
    // One change in the manager may be announced more than once, so the test asks for at least one
    // signal and not an exact number.
    EXPECT_GE(changed.size(), 1) << "follows the manager";
    EXPECT_TRUE(presenter.showsSonosSection());
    EXPECT_EQ(presenter.sonosOutputText(), u"Playing on Kitchen"_s);
    EXPECT_EQ(presenter.controls()[2].toMap()[u"symbol"_s], u"hifispeaker.2.fill"_s);

    sonos.setVolume(70); // what the slider wrote while dragging
    // Dragging changes the manager's volume without recording a command. The release passes on
    // whatever value the manager holds by then, so a whole drag ends in a single commit of 70.
    presenter.commitVolume();
    EXPECT_EQ(sonos.commits, QList<double>{70});
}

// ---- The sheet ----

TEST(NowPlayingSheetRules, StationTitleAndArtistLines) {
    const Channel song = librarySong(4);
    EXPECT_EQ(SheetRules::stationName(song), u"Marlune Server"_s);
    EXPECT_EQ(SheetRules::displayTitle(song, {}), u"Song 4"_s) << "no library special case for the title";
    // For a library song the line is built from the channel itself, artist and album, and the
    // title and artist passed in are ignored.
    EXPECT_EQ(SheetRules::artistLine(song, u"T"_s, u"Other"_s), u"Artist · Album"_s);

    const Channel hits = station(u"7"_s);
    EXPECT_EQ(SheetRules::stationName(hits), u"Hits One"_s);
    EXPECT_EQ(SheetRules::displayTitle(hits, u"Song"_s), u"Song"_s);
    EXPECT_EQ(SheetRules::displayTitle(hits, {}), u"Hits One"_s);
    EXPECT_EQ(SheetRules::artistLine(hits, u"Blue Moon"_s, u"Night Shift"_s), u"Night Shift"_s);
    EXPECT_EQ(SheetRules::artistLine(hits, u"Echo"_s, u"eCHO"_s), QString()) << "equal ignoring case";
    // The track title is empty, so the sheet shows "Hits One" as its title. The artist "hits one"
    // equals that apart from case and is dropped, so the same words do not appear twice.
    EXPECT_EQ(SheetRules::artistLine(hits, {}, u"hits one"_s), QString()) << "compared with the shown title";
}

TEST(NowPlayingSheetRules, SourceSuffixOfTheLiveLine) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    SheetInputs in;
    in.channel = station(u"7"_s);
    in.playerGiven = true;
    EXPECT_EQ(SheetRules::sourceSuffix(in), QString()) << "no title, no suffix";
    in.trackTitle = u"Blue Moon"_s;
    EXPECT_EQ(SheetRules::sourceSuffix(in), u" · via Satellite"_s);
    // The section name has spaces around it to show that it is trimmed before it goes into the
    // suffix. Until a name is given, the general word "Satellite" takes its place.
    in.satelliteSectionName = u"  Sky Radio "_s;
    EXPECT_EQ(SheetRules::sourceSuffix(in), u" · via Sky Radio"_s);
    // A match counts only if both its channel and its title agree with what is showing. It then
    // takes precedence over the section name, which is still set.
    in.shazamMatch = matchOn(u"7"_s, u"Blue Moon"_s, now);
    EXPECT_EQ(SheetRules::sourceSuffix(in), u" · Identified by Marlune"_s);
    in.shazamMatch = matchOn(u"8"_s, u"Blue Moon"_s, now);
    EXPECT_EQ(SheetRules::sourceSuffix(in), u" · via Sky Radio"_s) << "a match heard on another channel";
    in.shazamMatch = matchOn(u"7"_s, u"Other Song"_s, now);
    EXPECT_EQ(SheetRules::sourceSuffix(in), u" · via Sky Radio"_s) << "a match for another title";
    // The match left over from the previous step is for another title, so it cannot be the reason
    // for the result here. The id prefix alone decides, and it also overrides the section name.
    for (const char *prefix : {"cst-", "cpl-", "rb-"}) {
        in.channel = station(QLatin1String(prefix) + u"1"_s);
        EXPECT_EQ(SheetRules::sourceSuffix(in), u" · Identified by Marlune"_s) << prefix;
    }
}

TEST(NowPlayingSheetRules, SongFractionChecksItsGuardsInOrder) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    SheetInputs base;
    base.channel = station(u"7"_s);
    base.trackTitle = u"Blue Moon"_s;
    base.playerGiven = true;
    base.shazamMatch = matchOn(u"7"_s, u"Blue Moon"_s, now.addSecs(-30), 20);
    // The match was heard 30 s ago at 20 s into the song, so the position is now 50 s, and 50 /
    // 200 = 0.25. With a duration of 40 s the same position would give 1.25, which is limited to
    // 1.0.
    EXPECT_DOUBLE_EQ(*SheetRules::songFraction(base, 200, now), 0.25) << "(30 s heard + 20 s in) of 200 s";
    EXPECT_EQ(SheetRules::songFraction(base, 40, now), 1.0) << "clamped";

    // Each row changes one thing in inputs that otherwise give 0.25, so an empty result can be due
    // only to that guard. The title "Blue" is the start of "Blue Moon", which shows that titles
    // are not matched by prefix, and the zero duration covers the case that would divide by zero.
    const struct {
        const char *name;
        std::function<void(SheetInputs &)> change;
        std::optional<double> duration;
    } none[] = {
        {"no title", [](SheetInputs &in) { in.trackTitle.clear(); }, 200},
        {"reconnecting", [](SheetInputs &in) { in.isReconnecting = true; }, 200},
        {"on a speaker", [](SheetInputs &in) { in.output = {.sonosGiven = true, .sonosActive = true}; }, 200},
        {"casting", [](SheetInputs &in) { in.output = {.castGiven = true, .castConnected = true}; }, 200},
        {"match on another channel", [](SheetInputs &in) { in.shazamMatch->channelId = u"8"_s; }, 200},
        {"match for another title", [](SheetInputs &in) { in.shazamMatch->track.title = u"Blue"_s; }, 200},
        {"no match", [](SheetInputs &in) { in.shazamMatch.reset(); }, 200},
        {"unknown duration", [](SheetInputs &) {}, std::nullopt},
        {"zero duration", [](SheetInputs &) {}, 0},
    };
    for (const auto &c : none) {
        // Every row works on a fresh copy; otherwise one row's change would stay in place and hide
        // whether the next guard works.
        SheetInputs in = base;
        c.change(in);
        EXPECT_EQ(SheetRules::songFraction(in, c.duration, now), std::nullopt) << c.name;
    }
}

TEST(NowPlayingSheetRules, OutputLineHintSublineAndDevice) {
    const Channel hits = station(u"7"_s);
    // Fields that a row does not name keep their defaults, so each row lists only what differs
    // from playing on this computer. The hint depends on the speaker support and not on the active
    // output: a casting row without Sonos still suggests turning Sonos on.
    const struct {
        const char *name;
        OutputState out;
        const char *line, *hint, *subline, *icon, *device;
    } cases[] = {
        {"this computer without Sonos output",
         {},
         "Playing on this computer",
         "Turn on Sonos in Settings > Playback to send it to a speaker",
         "Hits One",
         "desktopcomputer",
         "This Computer"},
        {"Sonos on, no speaker",
         {.sonosGiven = true},
         "Playing on this computer",
         "Click to send to a Sonos speaker",
         "Hits One",
         "desktopcomputer",
         "This Computer"},
        {"speaker starting",
         {.sonosGiven = true, .sonosActive = true, .sonosDeviceName = u"Den"_s, .sonosStarting = true},
         "Starting on Den\u2026",
         "Click to change or bring it back",
         "Sonos",
         "hifispeaker.fill",
         "Den"},
        {"speaker playing",
         {.sonosGiven = true, .sonosActive = true, .sonosDeviceName = u"Den"_s},
         "Playing on Den",
         "Click to change or bring it back",
         "Sonos",
         "hifispeaker.fill",
         "Den"},
        {"casting to a named device",
         {.castGiven = true, .castConnected = true, .castDeviceName = u"TV"_s},
         "Playing on TV",
         "Turn on Sonos in Settings > Playback to send it to a speaker",
         "Chromecast",
         "tv",
         "TV"},
        {"casting without a name",
         {.castGiven = true, .castConnected = true, .castDeviceName = u""_s},
         "Playing on Chromecast",
         "Turn on Sonos in Settings > Playback to send it to a speaker",
         "Chromecast",
         "tv",
         "Chromecast"},
        {"a speaker wins over casting",
         {.sonosGiven = true,
          .sonosActive = true,
          .sonosDeviceName = u"Den"_s,
          .castGiven = true,
          .castConnected = true},
         "Playing on Den",
         "Click to change or bring it back",
         "Sonos",
         "hifispeaker.fill",
         "Den"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SheetRules::outputLine(c.out), QString::fromUtf8(c.line)) << c.name;
        EXPECT_EQ(SheetRules::outputHint(c.out), QString::fromUtf8(c.hint)) << c.name;
        EXPECT_EQ(SheetRules::outputSubline(c.out, hits), QString::fromUtf8(c.subline)) << c.name;
        EXPECT_EQ(SheetRules::outputDeviceIcon(c.out), QString::fromUtf8(c.icon)) << c.name;
        EXPECT_EQ(SheetRules::outputDeviceName(c.out), QString::fromUtf8(c.device)) << c.name;
    }
}

TEST(NowPlayingSheetRules, MoreMenus) {
    // Most checks here are about which items appear and in what order, so the menus are reduced to
    // their keys; labels and symbols are compared only for selected items.
    const auto keys = [](const QList<SheetRules::MenuItem> &items) {
        QStringList out;
        for (const auto &i : items)
            out.append(i.key);
        return out;
    };
    SheetRules::MenuInputs in;
    EXPECT_EQ(keys(SheetRules::moreMenu(in)), (QStringList{u"sleep"_s, u"divider"_s, u"stop"_s}));
    in = {.hasTitle = true, .showLyrics = true, .sleepMinutesLeft = 14, .sleepSet = true, .sonosGiven = true};
    const auto paper = SheetRules::moreMenu(in);
    EXPECT_EQ(keys(paper),
              (QStringList{u"lyrics"_s, u"find"_s, u"sleep"_s, u"speakers"_s, u"divider"_s, u"stop"_s}));
    EXPECT_EQ(paper[0].label, u"Hide lyrics"_s);
    EXPECT_EQ(paper[2],
              (SheetRules::MenuItem{u"sleep"_s, u"Sleep timer · 14 min left"_s, u"moon.zzz.fill"_s, false}));
    // Stop comes last, after the divider, and is marked destructive so that a view can set it
    // apart.
    EXPECT_TRUE(paper.back().destructive);

    EXPECT_EQ(keys(SheetRules::daylightMoreMenu(in)),
              (QStringList{u"lyrics"_s, u"find"_s, u"sleep"_s, u"divider"_s, u"stop"_s}))
        << "no favourite without a favourite state, no speakers item in Daylight";
    // The favourite state has three values: unset gives no item, true offers removal, and false
    // offers adding. That is why the last case sets it to false explicitly and still expects the
    // item.
    in.isFavorite = true;
    const auto daylight = SheetRules::daylightMoreMenu(in);
    EXPECT_EQ(daylight[0],
              (SheetRules::MenuItem{u"favorite"_s, u"Remove from Favorites"_s, u"star.slash"_s, false}));
    in = {.isFavorite = false};
    EXPECT_EQ(keys(SheetRules::daylightMoreMenu(in)),
              (QStringList{u"favorite"_s, u"sleep"_s, u"divider"_s, u"stop"_s}));
}

// The fixture joins the presenter to real stores and a real engine. Member order matters: the rig
// needs the temporary config folder, and the presenter, which holds plain pointers to both stores,
// is declared last so that it is destroyed before them.
class SheetPresenterTest : public ::testing::Test {
protected:
    // One fixture server for the suite: starting it is the slow part.
    static void SetUpTestSuite() {
        server_ = new MetadataServer;
        ASSERT_TRUE(server_->start());
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_);
        // The stores take their addresses from the fixture server's configuration, so it has to be
        // fetched before they are built.
        config = server.config();
        lyrics = std::make_unique<app::LyricsStore>(http, config);
        durations = std::make_unique<app::TrackDurationLookup>(http, config);
        presenter = std::make_unique<NowPlayingSheetPresenter>(
            NowPlayingSheetPresenter::Dependencies{lyrics.get(), durations.get(), &rig.clock, SearchHosts{}});
        presenter->setPlayer(&rig.engine);
    }
    static inline MetadataServer *server_ = nullptr;
    // The reference is bound when each test object is constructed. That works because GoogleTest
    // runs the suite's setup before it constructs the first one.
    MetadataServer &server = *server_;
    TempXdgDirs xdg;
    PlayerRig rig{xdg.configHome()};
    app::RuntimeConfig config;
    app::HttpClient http;
    std::unique_ptr<app::LyricsStore> lyrics;
    std::unique_ptr<app::TrackDurationLookup> durations;
    std::unique_ptr<NowPlayingSheetPresenter> presenter;
};

TEST_F(SheetPresenterTest, ATitleStartsLyricsAndDurationLookupsAndTheSongPositionFollows) {
    // The answers are registered before the sheet appears, because appearing is what sends the
    // requests.
    server.route(u"/lyrics"_s, 200, R"({"lyrics":"First line\nSecond line","source":"genius"})");
    server.route(u"/search"_s, 200,
                 R"({"resultCount":1,"results":[{"trackTimeMillis":200000,
                     "artworkUrl100":"https://is1.example/a/100x100bb/100x100bb.jpg"}]})");
    presenter->setChannel(station(u"7"_s));
    presenter->setTrack(u"Blue Moon"_s, u"Night Shift"_s, std::nullopt);
    EXPECT_EQ(lyrics->isLoading(), false) << "nothing is looked up before the sheet shows";
    presenter->appear();
    EXPECT_EQ(presenter->lyricsState(), u"loading"_s);
    ASSERT_TRUE(waitUntil([&] { return presenter->lyricsState() == u"text"_s; }));
    EXPECT_EQ(presenter->lyricsText(), u"First line\nSecond line"_s);
    EXPECT_EQ(presenter->lyricsCredit(), u"Lyrics via Genius"_s);

    // Artwork and duration are both waited for, as the song position below needs the duration and
    // the next check needs the artwork. The address contains the size twice, as a folder and in
    // the file name, and both are raised from 100 to 600.
    ASSERT_TRUE(waitUntil([&] {
        return !presenter->artworkURL().isEmpty() && durations->duration(u"Blue Moon"_s, u"Night Shift"_s);
    }));
    EXPECT_EQ(presenter->artworkURL(), u"https://is1.example/a/600x600bb/600x600bb.jpg"_s)
        << "the looked-up artwork stands in for missing album art";
    EXPECT_FALSE(presenter->songFraction().isValid()) << "a duration alone places nothing";
    // The match puts playback at 50 s of the 200 s answered by the server, which is 0.25.
    // Advancing the clock by another 50 s gives 100 / 200 = 0.5 without a new match, since the
    // position is worked out from the clock on each read.
    presenter->setShazamMatch(matchOn(u"7"_s, u"Blue Moon"_s, rig.clock.now(), 50));
    EXPECT_DOUBLE_EQ(presenter->songFraction().toDouble(), 0.25);
    rig.clock.advance(50s);
    EXPECT_DOUBLE_EQ(presenter->songFraction().toDouble(), 0.5);
    EXPECT_EQ(presenter->liveText(), u"Live · Identified by Marlune"_s);

    // The channel and the match are still set. Clearing the title alone has to remove everything
    // that was looked up for it: the lyrics, the artwork and the source shown in the live line.
    presenter->setTrack(QString(), QString(), std::nullopt);
    EXPECT_EQ(presenter->lyricsState(), u"none"_s) << "no title clears the lyrics";
    EXPECT_FALSE(lyrics->lyrics().has_value());
    EXPECT_EQ(presenter->artworkURL(), QString());
    EXPECT_EQ(presenter->liveText(), u"Live"_s);
}

TEST_F(SheetPresenterTest, SongTransportShowsOnlyForALibrarySongInTheQueue) {
    presenter->setChannel(librarySong(1));
    EXPECT_FALSE(presenter->showSongTransport()) << "an mrl- song while its audio is not queued";
    // Two conditions are needed: the channel shown is a library song, and the engine has such a
    // song queued. The steps below take away one at a time, first the channel and then the queue.
    // The rig settles after each engine call so that the state is read once the engine has caught
    // up.
    rig.engine.playQueue({librarySong(1), librarySong(2)}, 0);
    rig.settle();
    EXPECT_TRUE(presenter->showSongTransport());
    presenter->setChannel(station(u"7"_s));
    EXPECT_FALSE(presenter->showSongTransport());
    presenter->setChannel(librarySong(1));
    rig.engine.stop();
    rig.settle();
    EXPECT_FALSE(presenter->showSongTransport());
}

TEST_F(SheetPresenterTest, StopCloseAndOutputDependOnThePaneAndTheSpeakers) {
    QSignalSpy stop(presenter.get(), &NowPlayingSheetPresenter::stopRequested);
    QSignalSpy dismiss(presenter.get(), &NowPlayingSheetPresenter::dismissRequested);
    QSignalSpy picker(presenter.get(), &NowPlayingSheetPresenter::sonosPickerRequested);
    presenter->stop();
    presenter->close();
    EXPECT_EQ(stop.size(), 1);
    EXPECT_EQ(dismiss.size(), 0) << "in the pane, Stop only stops and Close does nothing";
    // Outside the pane, Stop also dismisses the sheet, so the menu's stop and the close together
    // account for both dismissals. Stop from the menu takes the same path as the button.
    presenter->setInPane(false);
    presenter->triggerMenu(u"stop"_s);
    presenter->close();
    EXPECT_EQ(stop.size(), 2);
    EXPECT_EQ(dismiss.size(), 2);

    presenter->output();
    presenter->triggerMenu(u"speakers"_s);
    EXPECT_EQ(picker.size(), 0) << "without a Sonos manager output controls change nothing";
    FakeSonosManager sonos;
    presenter->setSonosManager(&sonos);
    presenter->output();
    EXPECT_EQ(picker.size(), 1);
    EXPECT_EQ(presenter->outputLine(), u"Playing on this computer"_s);
    sonos.setActiveDevice(u"Den"_s);
    sonos.setStarting(true);
    EXPECT_EQ(presenter->outputLine(), u"Starting on Den…"_s);
    sonos.setStarting(false);
    EXPECT_EQ(presenter->outputLine(), u"Playing on Den"_s);
    sonos.setVolume(64);
    presenter->commitVolume();
    EXPECT_EQ(sonos.commits, QList<double>{64});

    streamserver::CastManager cast;
    // An active speaker takes precedence over casting, and "Den" is still active, so the speaker
    // manager has to be removed before the cast state can show.
    presenter->setSonosManager(nullptr);
    presenter->setCastManager(&cast);
    // The connection is made before a device name is known, so the line first uses the general
    // name and changes once the name arrives.
    cast.setConnected(true);
    EXPECT_EQ(presenter->outputLine(), u"Playing on Chromecast"_s);
    cast.setDeviceName(u"Living Room TV"_s);
    EXPECT_EQ(presenter->outputLine(), u"Playing on Living Room TV"_s);
}

TEST_F(SheetPresenterTest, FavouriteSkipAndLyricsToggle) {
    presenter->setChannel(station(u"7"_s));
    QSignalSpy fav(presenter.get(), &NowPlayingSheetPresenter::toggleFavoriteRequested);
    QSignalSpy prev(presenter.get(), &NowPlayingSheetPresenter::previousRequested);
    presenter->toggleFavorite();
    presenter->previous();
    EXPECT_EQ(fav.size() + prev.size(), 0) << "actions that were not given do nothing";
    EXPECT_FALSE(presenter->showFavorite());
    // The first argument is the current state, the second whether the action is available. The
    // skip flags are for previous and next in that order, so only previous is enabled here.
    presenter->setFavorite(true, true);
    presenter->setSkipActions(true, false);
    EXPECT_EQ(presenter->favoriteLabel(), u"Remove Hits One from Favorites"_s);
    EXPECT_EQ(presenter->paperFavoriteLabel(), u"Remove from Favorites"_s);
    presenter->triggerMenu(u"favorite"_s);
    presenter->previous();
    EXPECT_EQ(fav.size(), 1);
    EXPECT_EQ(prev.size(), 1);
    // The label names the station for a channel but the song for a library track, because there
    // the station name is the same for each song.
    presenter->setFavorite(false, true);
    presenter->setChannel(librarySong(2));
    presenter->setTrack(u"Night Song"_s, {}, std::nullopt);
    EXPECT_EQ(presenter->favoriteLabel(), u"Add Night Song to Favorites"_s)
        << "a library song is named by its title";

    EXPECT_FALSE(presenter->showLyricsArea());
    presenter->triggerMenu(u"lyrics"_s);
    EXPECT_TRUE(presenter->showLyricsArea());
    presenter->setTrack(QString(), {}, std::nullopt);
    EXPECT_FALSE(presenter->showLyricsArea()) << "no lyrics area without a title";
}

TEST_F(SheetPresenterTest, DialogsSetTheTimerAndOpenTheSongSearch) {
    QSignalSpy set(presenter.get(), &NowPlayingSheetPresenter::sleepTimerRequested);
    EXPECT_FALSE(presenter->sleepMessage().isValid());
    presenter->chooseSleepOption(u"60"_s);
    ASSERT_EQ(set.size(), 1);
    EXPECT_EQ(set[0][0].toInt(), 60);
    // 90 s are 1.5 minutes, shown as 2, so minutes are rounded up.
    presenter->setSleepUntil(rig.clock.now().addSecs(90));
    EXPECT_EQ(presenter->sleepMessage().toString(), u"Playback stops in 2 min."_s);
    // One second past the end, the message disappears, but the end time is still set until the
    // owner clears it. The options depend on that value being present, not on it lying ahead.
    rig.clock.advance(91s);
    EXPECT_FALSE(presenter->sleepMessage().isValid()) << "a time that has passed: no message";
    EXPECT_EQ(presenter->sleepOptions().first().toMap()[u"key"_s], u"off"_s)
        << "but Turn Off is still offered";

    // The catcher has to exist before a service is chosen; without it the desktop would be asked
    // to open a real browser window.
    UrlCatcher urls;
    presenter->setTrack(u"Blue Moon"_s, u"Night Shift"_s, std::nullopt);
    presenter->chooseMusicService(u"youTube"_s);
    presenter->chooseMusicService(u"cancel"_s);
    ASSERT_EQ(urls.opened.size(), 1);
    // The fully encoded form is compared because QUrl's default text form turns %20 back into
    // spaces, which would hide whether the query was encoded.
    EXPECT_EQ(urls.opened[0].toString(QUrl::FullyEncoded),
              u"https://www.youtube.com/results?search_query=Blue%20Moon%20Night%20Shift"_s);
}

TEST(AudioLineLoader, ShowsTheProvidersAnswerForTheCurrentSongOnly) {
    // The third song is known but has no answer, which a plain string could not tell apart from an
    // empty line.
    const QHash<QString, std::optional<QString>> answers{
        {u"mrl-1"_s, u"FLAC"_s}, {u"mrl-2"_s, u"MP3  ·  44.1 kHz"_s}, {u"mrl-3"_s, std::nullopt}};
    int finished = 0;
    // The id is taken by value because the coroutine suspends before using it again, and a
    // reference could be dangling by then. The counters and answers are captured by reference and
    // live in the test body.
    AudioFactsProvider provider([&](QString id) -> QCoro::Task<std::optional<QString>> {
        // The first song's answer comes last, after the view has moved on.
        co_await QCoro::sleepFor(id == u"mrl-1"_s ? 200ms : 1ms);
        ++finished;
        co_return answers.value(id);
    });
    AudioLineLoader line;
    line.setFacts(&provider);
    line.setSongId(u"mrl-1"_s);
    // The song changes while the first lookup is still sleeping. The second answer arrives after
    // about 1 ms and the first after about 200 ms, so a loader that took the latest answer without
    // checking its song would end up showing "FLAC".
    line.setSongId(u"mrl-2"_s);
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    // The counter rises just before the coroutine returns its value, so the loader may not have
    // handled the answer yet. Running the event loop once gives a late "FLAC" the chance to do its
    // damage before the line is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(line.lineText(), u"MP3  ·  44.1 kHz"_s);
    EXPECT_EQ(line.accessibleName(), u"Audio format: MP3  ·  44.1 kHz"_s);
    line.setSongId(u"mrl-3"_s);
    // This is checked before the event loop runs again, so no answer can have arrived: the old
    // line was removed by the change of song itself, and the previous song's format is not shown
    // during the lookup.
    EXPECT_FALSE(line.hasLine()) << "a new song clears the line at once";
    ASSERT_TRUE(waitUntil([&] { return finished == 3; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(line.hasLine()) << "the provider knows nothing of this song";
    EXPECT_EQ(line.accessibleName(), QString());
}

#include "nowplaying_presenter_test.moc"
