// libVLC players and the song queue against the local stream fixture; decoded audio bytes in
// libVLC's output file are the proof that something played.
#include "StreamFixture.h"

#include "Marlune/playback/QueuePlayer.h"
#include "Marlune/playback/VlcEngine.h"
#include "Marlune/playback/VlcPlayer.h"
#include "TestEnvironment.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vlc/vlc.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using State = MediaPlayer::State;

namespace {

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

// libVLC players that the test can watch; before the second one opens, the audio file is removed,
// so what it holds afterwards was written by the second player alone.
class WatchedPlayers : public MediaPlayerFactory {
public:
    std::unique_ptr<MediaPlayer> create(const QUrl &url, const QStringList &options) override {
        if (made.size() == 1) StreamFixture::shared().resetAudio();
        auto player = VlcEngine::shared().create(url, options);
        made.append(player.get());
        return player;
    }
    QList<QPointer<MediaPlayer>> made;
};

TEST_F(VlcTest, PlaysMp3AndAdtsAacToTheAudioOutput) {
    for (const auto &path : {u"/normal/tone.mp3"_s, u"/normal/tone.aac"_s}) {
        fixture().resetAudio();
        auto player = open(path);
        player->play();
        EXPECT_TRUE(waitUntil([&] { return player->state() == State::Playing; })) << path.toStdString();
        EXPECT_TRUE(waitUntil([&] { return fixture().audioBytes() > kOneSecondOfAudio; }))
            << path.toStdString();
        EXPECT_TRUE(player->isPlaying());
        player.reset();
        VlcEngine::shared().waitForReleases();
    }
}

// libVLC loads only the plugins it probes when its plugin cache (plugins.dat, written by
// vlc-cache-gen) is beside them; without it every installed plugin stays loaded with its libraries
// (video encoders among them), some 24 MB more while playing.
TEST_F(VlcTest, PlayingLoadsOnlyThePluginsItProbes) {
    auto player = open(u"/normal/tone.mp3"_s);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return fixture().audioBytes() > kOneSecondOfAudio / 2; }));
    QFile maps(u"/proc/self/maps"_s);
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    QSet<QString> loaded;
    QString pluginFolder;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (!line.contains('/') || !path.endsWith(u"_plugin.so"_s)) continue;
        loaded.insert(path);
        if (pluginFolder.isEmpty()) pluginFolder = path.left(path.indexOf(u"/plugins/"_s) + 8);
    }
    ASSERT_FALSE(loaded.isEmpty()) << "no libVLC plugin mapped while playing";
    qsizetype installed = 0;
    for (QDirIterator it(pluginFolder, {u"*_plugin.so"_s}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++installed;
    EXPECT_LT(loaded.size() * 3, installed)
        << loaded.size() << " of " << installed << " plugins in " << pluginFolder.toStdString()
        << " loaded: libVLC found no plugin cache there (scripts/install-deps installs libvlc-bin, which "
           "writes it)";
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
        EXPECT_TRUE(waitUntil([&] { return states.contains(c.expected); }))
            << QString::fromUtf16(c.path).toStdString();
        EXPECT_FALSE(states.contains(c.expected == State::Error ? State::Ended : State::Error));
    }
}

TEST_F(VlcTest, ReleasingAPlayingPlayerNeitherBlocksNorReportsAfterwards) {
    auto player = open(u"/normal/tone.mp3"_s);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return fixture().audioBytes() > kOneSecondOfAudio / 2; }));
    int reportsAfterRelease = 0;
    QObject guard;
    QObject::connect(player.get(), &MediaPlayer::stateChanged, &guard, [&] { ++reportsAfterRelease; });
    QElapsedTimer timer;
    timer.start();
    player.reset();
    // Only "does not hang" (waiting on libVLC from the main thread can deadlock); its speed is for
    // the benchmarks.
    EXPECT_LT(timer.elapsed(), 30000);
    VlcEngine::shared().waitForReleases();
    QCoreApplication::processEvents();
    EXPECT_EQ(reportsAfterRelease, 0);
}

TEST_F(VlcTest, QueuePlaysItsItemsInTurnAndEmptiesAtTheEnd) {
    WatchedPlayers players;
    QueuePlayer queue(players);
    QSignalSpy changes(&queue, &QueuePlayer::currentItemChanged);
    const auto first = queue.append(fixture().url(u"/normal/short.mp3"_s));
    const auto second = queue.append(fixture().url(u"/normal/short.mp3"_s));
    queue.play();
    EXPECT_EQ(queue.currentItem(), first);
    EXPECT_TRUE(waitUntil([&] { return queue.status() == QueuePlayer::Status::Playing; }));
    EXPECT_TRUE(waitUntil([&] { return std::isfinite(queue.currentDuration()); }));
    EXPECT_NEAR(queue.currentDuration(), 1.5, 0.2);
    EXPECT_TRUE(waitUntil([&] { return queue.currentItem() == second; }));
    EXPECT_TRUE(waitUntil([&] { return fixture().audioBytes() > kOneSecondOfAudio / 2; }))
        << "the second song plays real audio";
    EXPECT_TRUE(waitUntil([&] { return !queue.currentItem(); }));
    EXPECT_EQ(players.made.size(), 2);
    EXPECT_TRUE(queue.items().isEmpty());
    EXPECT_EQ(queue.status(), QueuePlayer::Status::Paused);
    EXPECT_GE(changes.size(), 3);
}

TEST_F(VlcTest, QueuePausesSkipsFailedItemsAndTicks) {
    WatchedPlayers players;
    QueuePlayer queue(players);
    queue.append(fixture().url(u"/404/missing.mp3"_s));
    const auto good = queue.append(fixture().url(u"/normal/tone.mp3"_s));
    QSignalSpy ticks(&queue, &QueuePlayer::tick);
    queue.play();
    EXPECT_TRUE(waitUntil([&] { return queue.currentItem() == good; })) << "a song that fails is skipped";
    EXPECT_TRUE(waitUntil([&] { return queue.currentTime() > 1.0; }));
    queue.pause();
    EXPECT_EQ(queue.status(), QueuePlayer::Status::Paused);
    ASSERT_EQ(players.made.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return players.made.last()->state() == State::Paused; }));
    const double pausedAt = queue.currentTime();
    runEventLoopFor(700ms);
    EXPECT_NEAR(queue.currentTime(), pausedAt, 0.1) << "time stands still while paused";
    queue.seek(4.0);
    queue.play();
    EXPECT_TRUE(waitUntil([&] { return queue.currentTime() >= 4.0; }));
    EXPECT_GE(ticks.size(), 3) << "ticks every half second";
}

// libVLC's messages about the sound output's timing: the corrections of a start that was early or
// late, and the PulseAudio stream's start.
struct OutputTimingLog {
    QMutex mutex;
    QStringList corrections;
    bool started = false;

    static void collect(void *data, int, const libvlc_log_t *context, const char *format, va_list args) {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        const QString line = QString::fromUtf8(buffer);
        const char *module = nullptr;
        libvlc_log_get_context(context, &module, nullptr, nullptr);
        auto *log = static_cast<OutputTimingLog *>(data);
        QMutexLocker lock(&log->mutex);
        if (line.startsWith(u"playback ")) log->corrections.append(line);
        if (module && qstrcmp(module, "pulse") == 0 && line == u"started") log->started = true;
    }
};

// libVLC's PulseAudio output starts a stream early by as long as the first decoded samples come
// before they are due, and from 40 ms on it resamples for seconds to catch up ("playback too early:
// down-sampling"). With the engine's arguments an MP3 stream starts on time on a sound server that
// plays a new stream at once (a null sink without rewinds). Without them every start is corrected;
// a start that scheduling on a loaded machine puts off is tried again, up to five times.
TEST_F(VlcTest, AStreamStartsOnTimeOnAPulseAudioSink) {
    const QString pulseaudio = QStandardPaths::findExecutable(u"pulseaudio"_s);
    ASSERT_FALSE(pulseaudio.isEmpty()) << "pulseaudio is missing (scripts/install-deps installs it)";
    QTemporaryDir dir;
    const QString socket = dir.path() + u"/native"_s;
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, dir.path());
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.path());
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(pulseaudio, {u"-n"_s, u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"--use-pid-file=no"_s,
                              u"--disallow-exit"_s, u"--load=module-null-sink sink_name=test norewinds=1"_s,
                              u"--load=module-native-protocol-unix auth-anonymous=1 socket="_s + socket});
    const auto stopServer = qScopeGuard([&] {
        server.terminate();
        server.waitForFinished();
    });
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(socket) || server.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(QFile::exists(socket)) << server.readAll().toStdString();

    // libVLC's PulseAudio output connects where this names, when its output is made.
    qputenv("PULSE_SERVER", (u"unix:"_s + socket).toUtf8());
    const auto unsetServer = qScopeGuard([] { qunsetenv("PULSE_SERVER"); });
    std::vector<QByteArray> arguments;
    for (const auto &argument : VlcEngine::baseArguments() + QStringList{u"--aout=pulse"_s})
        arguments.push_back(argument.toUtf8());
    std::vector<const char *> argv;
    for (const auto &argument : arguments)
        argv.push_back(argument.constData());
    libvlc_instance_t *vlc = libvlc_new(int(argv.size()), argv.data());
    ASSERT_NE(vlc, nullptr);
    const auto releaseVlc = qScopeGuard([&] { libvlc_release(vlc); });
    OutputTimingLog log;
    libvlc_log_set(vlc, &OutputTimingLog::collect, &log);

    QStringList corrected;
    for (int attempt = 0; attempt < 5; ++attempt) {
        {
            QMutexLocker lock(&log.mutex);
            log.corrections.clear();
            log.started = false;
        }
        const QByteArray url = fixture().url(u"/radio/tone.mp3"_s).toEncoded();
        libvlc_media_t *media = libvlc_media_new_location(vlc, url.constData());
        libvlc_media_add_option(media, ":network-caching=500");
        libvlc_media_player_t *player = libvlc_media_player_new_from_media(media);
        libvlc_media_release(media);
        libvlc_media_player_play(player);
        const bool started = waitUntil([&] {
            QMutexLocker lock(&log.mutex);
            return log.started;
        });
        // A correction shows within the first blocks after the stream starts.
        if (started) runEventLoopFor(1500ms);
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
        ASSERT_TRUE(started) << "the stream never started on the sound server";
        QMutexLocker lock(&log.mutex);
        if (log.corrections.isEmpty()) break;
        corrected.append(u"start %1: "_s.arg(attempt + 1) + log.corrections.join(u"; "_s));
    }
    EXPECT_LT(corrected.size(), 5) << "every start was corrected:\n" << corrected.join(u'\n').toStdString();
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
