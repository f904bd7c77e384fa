/*
 * Drives the recognizer base class through its callbacks, with a fake clock and a backend that
 * hears nothing. A test starts listening on a channel, plays didFindMatch or didNotFindMatch, and
 * runs the event loop with deliver() before it reads match(), since a match is published later
 * than it is found. Time moves only through clock.advance(), so matchedAt can be compared exactly.
 * Diagnostic lines go through the sink into a list that the tests compare whole, which also
 * catches lines that should not be there.
 */
#include "Marlune/metadata/SongRecognizer.h"
#include "Marlune/platform/FakeClock.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Stands in for a recognition backend: the test plays its callbacks.
class FakeRecognizer : public SongRecognizer {
public:
    using SongRecognizer::SongRecognizer;
    // A second call without a stop just replaces the channel; the channel switch test relies on
    // this.
    void startListening(const QString &channelId) override {
        setCurrentChannelId(channelId);
        setListening(true);
    }
    void stopListening() override {
        setCurrentChannelId(std::nullopt);
        setListening(false);
    }
};

// The artwork URL is the same for every item, so tests can tell items apart only by title, artist
// and offset.
MatchedMediaItem item(std::optional<QString> title, std::optional<QString> artist, double offset = 12.5) {
    return {std::move(title), std::move(artist), QUrl(u"https://art.example/c.jpg"_s), offset};
}

class SongRecognizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        recognizer.setDiagnosticSink([this](const QString &line) { lines.append(line); });
    }
    // Publishing is queued to the main thread.
    static void deliver() { QCoreApplication::processEvents(); }

    FakeClock clock;
    // Takes the clock, so clock has to be declared above it: members are constructed in that
    // order.
    FakeRecognizer recognizer{clock};
    QStringList lines;
};

} // namespace

TEST_F(SongRecognizerTest, MatchIsTaggedWithTheChannelAndPublishedOnTheMainThread) {
    QSignalSpy changed(&recognizer, &SongRecognizer::matchChanged);
    recognizer.startListening(u"ch1"_s);
    EXPECT_TRUE(recognizer.isListening());
    std::thread backend([&] {
        // Two items on purpose: only the first may reach match() and the log.
        recognizer.didFindMatch({item(u"Night Song"_s, u"Alpha"_s), item(u"x"_s, u"y"_s)});
    });
    // After the join the callback has returned, so its publish is waiting in the queue and
    // deliver() cannot run too early.
    backend.join();
    EXPECT_FALSE(recognizer.match()); // not before the main thread runs
    deliver();
    ASSERT_EQ(changed.count(), 1);
    const TaggedMatch expected{u"ch1"_s,
                               MCTrack{u"Night Song"_s, u"Alpha"_s, QUrl(u"https://art.example/c.jpg"_s)},
                               12.5, clock.now()};
    EXPECT_EQ(recognizer.match(), std::optional(expected));
    EXPECT_EQ(lines, QStringList{u"[ShazamRec] match: Night Song / Alpha offset=12.5"_s});
}

TEST_F(SongRecognizerTest, SameSongOnTheSameChannelKeepsTheFirstMatch) {
    recognizer.startListening(u"ch1"_s);
    recognizer.didFindMatch({item(u"Night Song"_s, u"Alpha"_s)});
    deliver();
    const QDateTime first = recognizer.match()->matchedAt;
    clock.advance(20s);
    QSignalSpy changed(&recognizer, &SongRecognizer::matchChanged);
    // The offset differs (33 against 12.5) and still counts as the same song: title, artist and
    // channel decide.
    recognizer.didFindMatch({item(u"Night Song"_s, u"Alpha"_s, 33.0)});
    deliver();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(recognizer.match()->matchedAt, first);

    recognizer.didFindMatch({item(u"night song"_s, u"Alpha"_s)}); // case differs: another song
    deliver();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(recognizer.match()->track.title, u"night song"_s);
}

TEST_F(SongRecognizerTest, SameSongAfterAChannelSwitchIsReported) {
    recognizer.startListening(u"ch1"_s);
    recognizer.didFindMatch({item(u"Night Song"_s, u"Alpha"_s)});
    deliver();
    // The channel is part of what makes a match the same, so the repeated song must replace the
    // old match and take the new time.
    recognizer.startListening(u"ch2"_s);
    clock.advance(5s);
    recognizer.didFindMatch({item(u"Night Song"_s, u"Alpha"_s)});
    deliver();
    EXPECT_EQ(recognizer.match()->channelId, u"ch2"_s);
    EXPECT_EQ(recognizer.match()->matchedAt, clock.now());
}

TEST_F(SongRecognizerTest, MatchesWithoutItemsOrChannelPublishNothing) {
    recognizer.didFindMatch({});
    EXPECT_TRUE(lines.isEmpty());
    // No channel is set yet: the match is logged, with ? for each missing name, but not published.
    recognizer.didFindMatch({item(std::nullopt, std::nullopt, 3.0)});
    deliver();
    EXPECT_FALSE(recognizer.match());
    EXPECT_EQ(lines, QStringList{u"[ShazamRec] match: ? / ? offset=3"_s});

    recognizer.startListening(u"ch1"_s);
    recognizer.didFindMatch({item(std::nullopt, std::nullopt)});
    deliver();
    ASSERT_TRUE(recognizer.match());
    // Missing names turn into empty strings once a channel is there, so a nameless match is still
    // a match.
    EXPECT_EQ(recognizer.match()->track.title, u""_s);
    EXPECT_EQ(recognizer.match()->track.artist, u""_s);
}

TEST_F(SongRecognizerTest, EmptyWindowsPrintOnceInFifteenAndErrorsAlways) {
    // Windows 1, 16 and 31 print, one in each run of 15; the next line would be due at window 46.
    for (int i = 0; i < 31; ++i)
        recognizer.didNotFindMatch(std::nullopt);
    recognizer.didNotFindMatch(u"session failed"_s);
    recognizer.didNotFindMatch(std::nullopt); // the error did not count: this is window 32
    EXPECT_EQ(lines, (QStringList{
                         u"[ShazamRec] no-match window #1 (no error - catalog miss or non-music)"_s,
                         u"[ShazamRec] no-match window #16 (no error - catalog miss or non-music)"_s,
                         u"[ShazamRec] no-match window #31 (no error - catalog miss or non-music)"_s,
                         u"[ShazamRec] didNotFind ERROR: session failed"_s,
                     }));
}
