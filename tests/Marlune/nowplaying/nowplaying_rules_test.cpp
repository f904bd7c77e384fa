// The now-playing views' small rules, from the examples of their behaviour: time texts, the sleep
// timer and song-search dialogs, the mini player, the scrubbers and the volume slider, the song
// transport's derived state, the lyrics texts; and every symbol a presenter can name is drawable.
#include "Marlune/nowplaying/NowPlayingDetailPresenter.h"
#include "Marlune/nowplaying/NowPlayingRules.h"
#include "Marlune/nowplaying/NowPlayingSheetPresenter.h"
#include "Marlune/nowplaying/SongTransport.h"
#include "Marlune/ui/SymbolTable.h"

#include "TestEnvironment.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>

using namespace marlune;
using namespace marlune::nowplaying;
using namespace Qt::StringLiterals;

namespace {

// Checks the now-playing rule functions by feeding them plain values and comparing the results
// with worked examples. The time cases measure from one fixed instant, with after() giving offsets
// from it, so no result depends on the real clock. Dialogs are compared by the order of their
// keys, with labels and roles checked on chosen entries. The last test runs combinations of inputs
// through the functions that pick symbols and looks up each collected name in the symbol table.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Rounds to the nearest millisecond, so a product that lands just under a whole number does not
// lose one. 0.001 becomes 1 ms, the smallest offset that still counts as the future.
QDateTime after(double seconds) {
    return kNow.addMSecs(qint64(std::llround(seconds * 1000)));
}

// Keeps the order of the actions, so a comparison also fails when a dialog lists the right choices
// in the wrong order.
QStringList keys(const QList<DialogAction> &actions) {
    QStringList out;
    for (const auto &a : actions)
        out.append(a.key);
    return out;
}

} // namespace

TEST(NowPlayingRules, PlaybackTimeDropsTheFractionAndShowsHoursFromAnHour) {
    // The fraction goes before the format is chosen: 3599.9 stays "59:59" and only 3600 gains an
    // hours part. With hours the minutes get two digits, as in 3661.5 giving "1:01:01".
    const struct {
        double seconds;
        const char *text;
    } cases[] = {{0, "0:00"},       {9.99, "0:09"},    {65, "1:05"},        {599, "9:59"},
                 {3599.9, "59:59"}, {3600, "1:00:00"}, {3661.5, "1:01:01"}, {36000, "10:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(formatPlaybackTime(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(NowPlayingRules, SleepCountdownTruncatesAndNeverWrapsMinutesIntoHours) {
    // Unlike playback times, an hour reads "60:00" here. A time already past, such as -30, stops
    // at "0:00" instead of going negative.
    const struct {
        double left;
        const char *text;
    } cases[] = {{900, "15:00"}, {59.9, "0:59"},  {0.5, "0:00"},
                 {-30, "0:00"},  {3600, "60:00"}, {61.2, "1:01"}};
    for (const auto &c : cases)
        EXPECT_EQ(remainingTimeText(after(c.left), kNow), QLatin1String(c.text)) << c.left;
}

TEST(NowPlayingRules, SleepMinutesLeftRoundUpAndVanishOnceTheTimeHasCome) {
    // 90 seconds is one and a half minutes and gives 2, and even 1 ms gives 1, so a running timer
    // does not show 0 minutes. At 0 or below the result is empty, the same as with no timer.
    const struct {
        std::optional<double> left;
        std::optional<int> minutes;
    } cases[] = {{90, 2},
                 {60, 1},
                 {30, 1},
                 {0.001, 1},
                 {0, std::nullopt},
                 {-5, std::nullopt},
                 {std::nullopt, std::nullopt}};
    for (const auto &c : cases) {
        const std::optional<QDateTime> until = c.left ? std::optional(after(*c.left)) : std::nullopt;
        // The -999 only labels the case without a timer in a failure message.
        EXPECT_EQ(sleepMinutesLeft(until, kNow), c.minutes) << c.left.value_or(-999);
    }
    EXPECT_EQ(sleepMessage(2), std::optional(u"Playback stops in 2 min."_s));
    // An empty minute count gives no message at all, while the menu label falls back to its plain
    // text.
    EXPECT_EQ(sleepMessage(std::nullopt), std::nullopt);
    EXPECT_EQ(sleepMenuLabel(std::nullopt), u"Sleep timer"_s);
    EXPECT_EQ(sleepMenuLabel(12), u"Sleep timer · 12 min left"_s);
}

TEST(NowPlayingRules, SleepDialogOffersTurnOffOnlyWhileATimerIsSet) {
    // The exact list is compared, so an added, missing or reordered choice fails here.
    EXPECT_EQ(keys(sleepOptions(false)), (QStringList{u"15"_s, u"30"_s, u"60"_s, u"cancel"_s}));
    const auto set = sleepOptions(true);
    EXPECT_EQ(keys(set), (QStringList{u"off"_s, u"15"_s, u"30"_s, u"60"_s, u"cancel"_s}));
    EXPECT_EQ(set.front(), (DialogAction{u"off"_s, u"Turn Off"_s, DialogAction::Role::Destructive}));
    EXPECT_EQ(set.back().role, DialogAction::Role::Cancel);
    EXPECT_EQ(set[1].label, u"15 minutes"_s);

    EXPECT_EQ(sleepChoice(u"off"_s), (SleepChoice{SleepChoice::Kind::TurnOff, 0}));
    EXPECT_EQ(sleepChoice(u"30"_s), (SleepChoice{SleepChoice::Kind::Set, 30}));
    EXPECT_EQ(sleepChoice(u"cancel"_s).kind, SleepChoice::Kind::None);
    // The key is a number but not an offered one, so it must not be read as 45 minutes.
    EXPECT_EQ(sleepChoice(u"45"_s).kind, SleepChoice::Kind::None) << "only the offered choices";
}

TEST(NowPlayingRules, SongSearchTextJoinsWhatIsThereWithoutTrimming) {
    EXPECT_EQ(songSearchText(u"Blue Moon"_s, u"Night Shift"_s), u"Blue Moon Night Shift"_s);
    EXPECT_EQ(songSearchText(u"Blue Moon"_s, {}), u"Blue Moon"_s);
    EXPECT_EQ(songSearchText({}, u"Night Shift"_s), u"Night Shift"_s);
    EXPECT_EQ(songSearchText({}, {}), QString());
    // Blanks count as text: two spaces, the joining space and the "A" make three spaces in front
    // of the letter.
    EXPECT_EQ(songSearchText(u"  "_s, u"A"_s), u"   A"_s);
}

TEST(NowPlayingRules, SongSearchKeepsTheWholeTextOneValueOrOneSegment) {
    // Default-made hosts are the services' own, as the full addresses below show.
    const SearchHosts hosts;
    const QString blue = u"Blue Moon Night Shift"_s;
    EXPECT_EQ(songSearchURL(MusicService::appleMusic, blue, hosts)->toString(QUrl::FullyEncoded),
              u"https://music.apple.com/us/search?term=Blue%20Moon%20Night%20Shift"_s);
    EXPECT_EQ(songSearchURL(MusicService::spotify, blue, hosts)->toString(QUrl::FullyEncoded),
              u"https://open.spotify.com/search/Blue%20Moon%20Night%20Shift"_s);
    EXPECT_EQ(songSearchURL(MusicService::youTube, blue, hosts)->toString(QUrl::FullyEncoded),
              u"https://www.youtube.com/results?search_query=Blue%20Moon%20Night%20Shift"_s);

    // Characters that would break an address apart if left raw: & would start another parameter, #
    // a fragment and / another path segment, and + can be read as a space. The last row shows the
    // characters that stay as they are.
    const struct {
        const char *text;
        const char *encoded;
    } cases[] = {{"Rock & Roll", "Rock%20%26%20Roll"},
                 {"a=b?c/d", "a%3Db%3Fc%2Fd"},
                 {"1+1#2", "1%2B1%232"},
                 {"Caf\u00e9", "Caf%C3%A9"},
                 {"safe-._~", "safe-._~"}};
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto apple = songSearchURL(MusicService::appleMusic, text, hosts);
        ASSERT_TRUE(apple) << c.text;
        EXPECT_TRUE(apple->toString(QUrl::FullyEncoded).endsWith(u"term="_s + QLatin1String(c.encoded)))
            << c.text;
        // Decoding the whole query must give the text back, which fails if part of it slipped into
        // the fragment or was encoded twice.
        EXPECT_EQ(apple->query(QUrl::FullyDecoded), u"term="_s + text) << "one query value: " << c.text;
        const auto spotify = songSearchURL(MusicService::spotify, text, hosts);
        // Here the text is a path segment, so the slash in "a=b?c/d" has to stay %2F and the
        // question mark %3F, or the path would end early.
        EXPECT_EQ(spotify->path(QUrl::FullyEncoded), u"/search/"_s + QLatin1String(c.encoded)) << c.text;
    }
}

TEST(NowPlayingRules, SongSearchHostsComeFromTheRuntimeSettings) {
    QProcessEnvironment env;
    // The setting goes into a private environment object handed to the config, so the process's
    // own environment is left alone.
    env.insert(app::RuntimeConfig::environmentName(QLatin1String(SearchHosts::kSpotifyKey)),
               u"127.0.0.1:8123"_s);
    const SearchHosts hosts = SearchHosts::fromConfig(app::RuntimeConfig(QString(), env));
    EXPECT_EQ(hosts.spotify, u"127.0.0.1:8123"_s);
    EXPECT_EQ(hosts.appleMusic, u"music.apple.com"_s) << "unset keys keep the service's own host";
    EXPECT_EQ(songSearchURL(MusicService::spotify, u"x y"_s, hosts)->toString(QUrl::FullyEncoded),
              u"https://127.0.0.1:8123/search/x%20y"_s);
    // The space makes the host invalid, and the function answers with nothing instead of a broken
    // address.
    EXPECT_EQ(songSearchURL(MusicService::spotify, u"x"_s, SearchHosts{u"a"_s, u"bad host"_s, u"c"_s}),
              std::nullopt)
        << "a search address that does not parse opens nothing";
}

TEST(NowPlayingRules, MiniPlayerCentreButtonAndProgressLine) {
    // The first argument says whether play and pause apply, the second whether the song is
    // playing. Without the first, or with an unknown playing state as in the last check, the
    // button stops playback.
    EXPECT_EQ(miniPlayerCentre(false, std::nullopt), (CentreButton{u"stop.fill"_s, u"Stop"_s, u"stop"_s}));
    EXPECT_EQ(miniPlayerCentre(true, true), (CentreButton{u"pause.fill"_s, u"Pause"_s, u"playPause"_s}));
    EXPECT_EQ(miniPlayerCentre(true, false), (CentreButton{u"play.fill"_s, u"Play"_s, u"playPause"_s}));
    EXPECT_EQ(miniPlayerCentre(true, std::nullopt).action, u"stop"_s);

    // Half of 400 is 200. Negative, missing and NaN progress all give 0, but 1.5 gives 600, so
    // whoever draws the line has to keep it inside the bar.
    EXPECT_DOUBLE_EQ(miniProgressWidth(0.5, 400), 200);
    EXPECT_DOUBLE_EQ(miniProgressWidth(-0.2, 400), 0);
    EXPECT_DOUBLE_EQ(miniProgressWidth(1.5, 400), 600) << "not capped here";
    EXPECT_DOUBLE_EQ(miniProgressWidth(std::nullopt, 400), 0);
    EXPECT_DOUBLE_EQ(miniProgressWidth(std::nan(""), 400), 0);
}

TEST(NowPlayingRules, ScrubberAndShimmerGeometry) {
    // Unlike the mini player's width, this fraction is held between 0 and 1, and a missing value
    // counts as 0.
    EXPECT_EQ(signatureFraction(std::nullopt), 0);
    EXPECT_EQ(signatureFraction(1.7), 1);
    EXPECT_EQ(signatureFraction(-0.3), 0);
    EXPECT_EQ(signatureFraction(0.25), 0.25);

    // The band is 0.42 of the width, here 84, and starts a new pass every 1.6 seconds, so all
    // three times find it at -84, just out of sight.
    const double w = 200;
    for (double t : {0.0, 1.6, 3.2}) {
        const ShimmerBand band = shimmerBand(w, t);
        EXPECT_NEAR(band.width, 84, 1e-9);
        EXPECT_NEAR(band.offset, -84, 1e-6) << "just before the leading edge at " << t;
    }
    // Halfway through a pass it is centred: it has gone from -84 halfway to 200, which is 58 or
    // 0.29 of the width, and ends at 142 or 0.71.
    const ShimmerBand middle = shimmerBand(w, 0.8);
    EXPECT_NEAR(middle.offset, 0.29 * w, 1e-9);
    EXPECT_NEAR(middle.offset + middle.width, 0.71 * w, 1e-9);
}

TEST(NowPlayingRules, VolumeSliderGeometryAndPointerValues) {
    // The slider keeps 16 of its width for the thumb, leaving 200 of 216. At 50 the thumb starts
    // at 100, and the fill reaches 8 further, to 108.
    const VolumeSliderGeometry half = volumeSliderGeometry(216, 50);
    EXPECT_EQ(half.usable, 200);
    EXPECT_EQ(half.thumbX, 100);
    EXPECT_EQ(half.fillWidth, 108) << "the fill ends under the thumb's centre";
    EXPECT_EQ(volumeSliderGeometry(216, 140).fraction, 1) << "above 100 draws as 100";
    EXPECT_EQ(volumeSliderGeometry(216, -5).fraction, 0);
    // 10 less 16 would be negative; the floor of 1 keeps later divisions by the usable width
    // possible.
    EXPECT_EQ(volumeSliderGeometry(10, 50).usable, 1) << "narrower than 17 points";

    // The inverse of the geometry: 8 is taken off the pointer position and the rest divided by the
    // usable width, so 108 gives 100 of 200, or 50. Positions past either end stick to 0 or 100.
    EXPECT_EQ(volumeSliderValueAt(8, 216), 0);
    EXPECT_EQ(volumeSliderValueAt(-20, 216), 0);
    EXPECT_EQ(volumeSliderValueAt(108, 216), 50);
    EXPECT_EQ(volumeSliderValueAt(208, 216), 100);
    EXPECT_EQ(volumeSliderValueAt(400, 216), 100);
    // The track is narrower than the thumb's inset, where dividing by a raw width of 0 or less
    // would go wrong.
    EXPECT_TRUE(std::isfinite(volumeSliderValueAt(5, 3)));
}

TEST(NowPlayingRules, ProgressAccessibilityValueIsWholePercent) {
    EXPECT_EQ(progressAccessibilityValue(1.0), u"100 percent"_s);
    // The percentage is cut, not rounded, so "100 percent" is heard only once the end is reached.
    EXPECT_EQ(progressAccessibilityValue(0.999), u"99 percent"_s);
    EXPECT_EQ(progressAccessibilityValue(0), u"0 percent"_s);
}

TEST(NowPlayingRules, LyricsCreditNamesTheSourceThatAnswered) {
    using Source = app::LyricsStore::Source;
    EXPECT_EQ(lyricsCredit(Source::genius), u"Lyrics via Genius"_s);
    EXPECT_EQ(lyricsCredit(Source::lrclib), u"Lyrics via LRCLIB"_s);
    EXPECT_EQ(lyricsCredit(Source::lyricsOvh), u"Lyrics via lyrics.ovh"_s);
    EXPECT_EQ(lyricsCredit(std::nullopt), QString());

    // Loading wins even while old words are still held. After that, words that are not empty win,
    // and without words the last flag decides between "empty" and "none".
    EXPECT_EQ(SheetRules::lyricsState(true, u"old words"_s, true), u"loading"_s);
    EXPECT_EQ(SheetRules::lyricsState(false, u"la la"_s, true), u"text"_s);
    EXPECT_EQ(SheetRules::lyricsState(false, u""_s, true), u"empty"_s) << "empty lyrics count as none";
    EXPECT_EQ(SheetRules::lyricsState(false, std::nullopt, true), u"empty"_s);
    EXPECT_EQ(SheetRules::lyricsState(false, std::nullopt, false), u"none"_s);
}

TEST(SongTransportRules, DerivedStateFromThePlayerAndTheDrag) {
    // 65 of 200 seconds fills 0.325 and leaves 135 seconds, shown as "-2:15". Index 0 of 3 has a
    // song after it.
    TransportInputs in{.isPlaying = true, .queueSize = 3, .queueIndex = 0, .elapsed = 65, .duration = 200};
    TransportState s = transportState(in);
    EXPECT_DOUBLE_EQ(s.fillFraction, 65.0 / 200);
    EXPECT_EQ(s.elapsedText, u"1:05"_s);
    EXPECT_EQ(s.remainingText, u"-2:15"_s);
    EXPECT_EQ(s.accessibilityValue, u"1:05 of 3:20"_s);
    EXPECT_TRUE(s.hasNext);
    EXPECT_EQ(s.centreLabel, u"Pause"_s);
    EXPECT_EQ(s.centreSymbol, u"pause.fill"_s);

    in.scrub = 0.5; // the drag decides what shows, not the player
    // Half of 200 seconds is 100, so both texts read 1:40 although the player still stands at 65.
    s = transportState(in);
    EXPECT_EQ(s.elapsedText, u"1:40"_s);
    EXPECT_EQ(s.remainingText, u"-1:40"_s);
    EXPECT_DOUBLE_EQ(s.fillFraction, 0.5);

    in = {.isPlaying = true,
          .queueSize = 2,
          .queueIndex = 1,
          .elapsed = 250,
          .duration = 200,
          .buffering = true};
    // The position lies beyond the length, as a player may report near the end: the fill stops at
    // 1 and the remaining time at 0 instead of turning negative.
    s = transportState(in);
    EXPECT_FALSE(s.hasNext) << "last song";
    EXPECT_TRUE(s.loading);
    EXPECT_EQ(s.centreLabel, u"Loading. Pause"_s);
    EXPECT_EQ(s.fillFraction, 1);
    EXPECT_EQ(s.remainingText, u"-0:00"_s) << "the remaining time stops at 0";

    in = {.isPlaying = false, .queueSize = 1, .elapsed = 12, .duration = 0, .buffering = true};
    // A length of 0 means unknown: both texts are empty and the fill is 0, with no division by the
    // length. The spoken value is "Loading" even though the loading flag is off, because that flag
    // also needs playback.
    s = transportState(in);
    EXPECT_EQ(s.elapsedText, QString());
    EXPECT_EQ(s.remainingText, QString());
    EXPECT_EQ(s.accessibilityValue, u"Loading"_s);
    EXPECT_EQ(s.fillFraction, 0);
    EXPECT_FALSE(s.loading) << "loading only while playing";
    EXPECT_EQ(s.centreLabel, u"Play"_s);
    EXPECT_EQ(s.centreSymbol, u"play.fill"_s);

    EXPECT_EQ(scrubFractionAt(50, 200, 0), std::nullopt) << "no scrubbing while the length is unknown";
    // 50 of a 200 wide bar is a quarter. The length only decides whether scrubbing is possible; it
    // does not scale the result.
    EXPECT_EQ(scrubFractionAt(50, 200, 180), 0.25);
    EXPECT_EQ(scrubFractionAt(-10, 200, 180), 0);
    EXPECT_EQ(scrubFractionAt(500, 200, 180), 1);
    EXPECT_EQ(scrubFractionAt(0.5, 0, 180), 0.5) << "a bar narrower than 1 counts as 1 wide";
}

// A symbol the presenters name and the table lacks would draw a blank square.
TEST(NowPlayingRules, EverySymbolThePresentersNameIsDrawable) {
    // Names are gathered from every source first and looked up together at the end, so one run
    // reports all the missing ones. Repeats do no harm.
    QStringList names;
    for (bool sleep : {false, true})
        for (bool sonos : {false, true})
            for (bool active : {false, true})
                for (const auto &b : DetailRules::controls(sleep, sonos, active))
                    names.append(b.symbol);
    for (bool title : {false, true})
        for (bool lyrics : {false, true})
            for (std::optional<bool> fav :
                 {std::optional<bool>(), std::optional(true), std::optional(false)}) {
                // An unset favourite is a third state beside true and false, so the menus are
                // built for each of the three.
                const SheetRules::MenuInputs in{title, lyrics, 3, true, true, fav};
                for (const auto &item : SheetRules::moreMenu(in) + SheetRules::daylightMoreMenu(in))
                    if (item.key != u"divider") names.append(item.symbol);
            }
    for (OutputState out : {OutputState{}, OutputState{.sonosGiven = true, .sonosActive = true},
                            OutputState{.castGiven = true, .castConnected = true}})
        names.append(SheetRules::outputDeviceIcon(out));
    // The unset state is included because it gives the stop symbol, which true and false do not.
    for (auto playing : {std::optional<bool>(), std::optional(true), std::optional(false)})
        names.append(miniPlayerCentre(true, playing).symbol);
    names.append(transportState({.isPlaying = true}).centreSymbol);
    names.append(transportState({.isPlaying = false}).centreSymbol);
    for (const QString &name : names)
        EXPECT_TRUE(ui::SymbolTable::path(name).has_value()) << name.toStdString();
}
