// libVLC players and the song queue against the local stream fixture; decoded audio bytes in
// libVLC's output file are the proof that something played.
#include "StreamFixture.h"

#include "Marlune/playback/QueuePlayer.h"
#include "Marlune/playback/VlcEngine.h"
#include "Marlune/playback/VlcPlayer.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using State = MediaPlayer::State;

namespace {

// Decoded audio: 44.1 kHz stereo 16-bit is 176400 bytes a second.
constexpr qint64 kOneSecondOfAudio = 176400;

class VlcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture().ready()) << "stream fixture did not start";
        fixture().resetAudio();
    }
    void TearDown() override { VlcEngine::shared().waitForReleases(); }
    static StreamFixture &fixture() { return StreamFixture::shared(); }
    std::unique_ptr<MediaPlayer> open(const QString &path) {
        return VlcEngine::shared().create(fixture().url(path), {u"network-caching=500"_s});
    }
};

TEST_F(VlcTest, PlaysMp3AndAdtsAacToTheAudioOutput) {
    for (const auto &path : {u"/normal/tone.mp3"_s, u"/normal/tone.aac"_s}) {
        fixture().resetAudio();
        auto player = open(path);
        player->play();
        EXPECT_TRUE(waitUntil([&] { return player->state() == State::Playing; }, 10s)) << path.toStdString();
        EXPECT_TRUE(waitUntil([&] { return fixture().audioBytes() > kOneSecondOfAudio; }, 10s))
            << path.toStdString();
        EXPECT_TRUE(player->isPlaying());
        player.reset();
        VlcEngine::shared().waitForReleases();
    }
}

TEST_F(VlcTest, ReportsErrorForMissingStreamAndEndForCutConnection) {
    const struct {
        const char16_t *path;
        State expected;
    } cases[] = {
        {u"/404/tone.mp3", State::Error},
        {u"/drop/20000/tone.mp3", State::Ended},
    };
    for (const auto &c : cases) {
        auto player = open(QString::fromUtf16(c.path));
        QList<State> states;
        QObject::connect(player.get(), &MediaPlayer::stateChanged, player.get(),
                         [&](State s) { states.append(s); });
        player->play();
        EXPECT_TRUE(waitUntil([&] { return states.contains(c.expected); }, 10s))
            << QString::fromUtf16(c.path).toStdString();
        EXPECT_FALSE(states.contains(c.expected == State::Error ? State::Ended : State::Error));
    }
}

TEST_F(VlcTest, ReleasingAPlayingPlayerNeitherBlocksNorReportsAfterwards) {
    auto player = open(u"/normal/tone.mp3"_s);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return fixture().audioBytes() > kOneSecondOfAudio / 2; }, 10s));
    int reportsAfterRelease = 0;
    QObject guard;
    QObject::connect(player.get(), &MediaPlayer::stateChanged, &guard, [&] { ++reportsAfterRelease; });
    QElapsedTimer timer;
    timer.start();
    player.reset();
    EXPECT_LT(timer.elapsed(), 2000); // only "does not block"; its speed is for the benchmarks
    VlcEngine::shared().waitForReleases();
    QCoreApplication::processEvents();
    EXPECT_EQ(reportsAfterRelease, 0);
}

TEST_F(VlcTest, QueuePlaysItsItemsInTurnAndEmptiesAtTheEnd) {
    QueuePlayer queue(VlcEngine::shared());
    QSignalSpy changes(&queue, &QueuePlayer::currentItemChanged);
    const auto first = queue.append(fixture().url(u"/normal/short.mp3"_s));
    const auto second = queue.append(fixture().url(u"/normal/short.mp3"_s));
    queue.play();
    EXPECT_EQ(queue.currentItem(), first);
    EXPECT_TRUE(waitUntil([&] { return queue.status() == QueuePlayer::Status::Playing; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return std::isfinite(queue.currentDuration()); }, 10s));
    EXPECT_NEAR(queue.currentDuration(), 1.5, 0.2);
    EXPECT_TRUE(waitUntil([&] { return queue.currentItem() == second; }, 10s));
    fixture().resetAudio();
    EXPECT_TRUE(waitUntil([&] { return fixture().audioBytes() > kOneSecondOfAudio / 2; }, 10s))
        << "the second song plays real audio";
    EXPECT_TRUE(waitUntil([&] { return !queue.currentItem(); }, 10s));
    EXPECT_TRUE(queue.items().isEmpty());
    EXPECT_EQ(queue.status(), QueuePlayer::Status::Paused);
    EXPECT_GE(changes.size(), 3);
}

TEST_F(VlcTest, QueuePausesSkipsFailedItemsAndTicks) {
    QueuePlayer queue(VlcEngine::shared());
    queue.append(fixture().url(u"/404/missing.mp3"_s));
    const auto good = queue.append(fixture().url(u"/normal/tone.mp3"_s));
    QSignalSpy ticks(&queue, &QueuePlayer::tick);
    queue.play();
    EXPECT_TRUE(waitUntil([&] { return queue.currentItem() == good; }, 10s))
        << "a song that fails is skipped";
    EXPECT_TRUE(waitUntil([&] { return queue.currentTime() > 1.0; }, 10s));
    queue.pause();
    EXPECT_EQ(queue.status(), QueuePlayer::Status::Paused);
    QTest::qWait(300);
    const double pausedAt = queue.currentTime();
    QTest::qWait(700);
    EXPECT_NEAR(queue.currentTime(), pausedAt, 0.1) << "time stands still while paused";
    queue.seek(4.0);
    queue.play();
    EXPECT_TRUE(waitUntil([&] { return queue.currentTime() >= 4.0; }, 10s));
    EXPECT_GE(ticks.size(), 3) << "ticks every half second";
}

TEST(VlcLog, UrlsAreRedactedFromLibvlcLogLines) {
    const struct {
        const char16_t *line;
        const char16_t *redacted;
    } cases[] = {
        {u"cannot open http://host/live/user/secret/1.ts (404)", u"cannot open <redacted-url> (404)"},
        {u"access: 'https://a.b/c?token=x' failed", u"access: '<redacted-url>' failed"},
        {u"cannot connect to provider.example:8080", u"cannot connect to <redacted-host>"},
        {u"no url here, 12:30 is no host", u"no url here, 12:30 is no host"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(redactVlcLogLine(QString::fromUtf16(c.line)), QString::fromUtf16(c.redacted));
}

} // namespace
