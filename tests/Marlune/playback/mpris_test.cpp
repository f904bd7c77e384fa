// The engine on a private session bus, seen and driven by the real playerctl.
// Runs under dbus-run-session (see CMakeLists.txt).
#include "FakeMediaPlayer.h"

#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/MprisService.h"
#include "Marlune/playback/PlayerManager.h"
#include "TestEnvironment.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Drives an engine that publishes itself on D-Bus from outside, with command-line programs, and
// compares what they print with the engine's own state. The media players and the clock are fakes,
// while the bus and the programs are real. The programs need answers from this process, so the
// helpers keep the Qt event loop running while they wait. A test starts playback on the engine
// directly, sends commands or queries over the bus, then checks both sides. For Seeked signals a
// separate monitor process has to be listening before the first seek.
class MprisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, so engine stays null; TearDown only resets it,
        // which does nothing on a null pointer.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        defaults = std::make_unique<KeyValueFile>(xdg.configHome() + u"/settings.json"_s);
        log = std::make_unique<DisconnectLog>(*defaults, clock);
        // The empty braces stand for the artwork fetcher, so there is none here; the final true
        // asks for publishing on the session bus.
        engine = std::make_unique<PlayerManager>(PlayerManager::Dependencies{players, clock, *log, {}, true});
        // The service is awaited with the event loop running, since a command sent before it
        // exists would find no player.
        ASSERT_TRUE(waitUntil([&] { return engine->mpris() != nullptr; }));
    }
    // The engine goes while the clock, the factory and the log it refers to are still alive.
    void TearDown() override { engine.reset(); }

    // Runs playerctl against our player while our event loop keeps answering the bus; the
    // command's work, queued by the call, has run when this returns.
    QString playerctl(QStringList args) {
        // The -p option limits playerctl to our player, so another player on the same bus cannot
        // answer.
        return onBus(u"playerctl"_s, QStringList{u"-p"_s, u"marlune"_s} + args);
    }
    // Returns the trimmed standard output. If the program cannot start or does not finish, the
    // result is a text in angle brackets, so a failed comparison shows the cause instead of an
    // empty string.
    static QString onBus(const QString &program, const QStringList &args) {
        QProcess process;
        process.start(program, args);
        if (!process.waitForStarted(int(kEventTimeout.count()))) return u"<no "_s + program + u'>';
        // A blocking waitForFinished would stop the event loop that has to answer the program, and
        // both would wait for each other.
        if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }))
            return u"<"_s + program + u" did not finish>"_s;
        // Several passes, because handling one event can post another.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    void playSongs() {
        const auto song = [](int n) {
            return Channel{u"mrl-%1"_s.arg(n),
                           u"Song %1"_s.arg(n),
                           {},
                           u"Band  \u00B7  Record"_s,
                           u"http://127.0.0.1:9/%1.mp3"_s.arg(n)};
        };
        engine->playQueue({song(1), song(2)}, 0);
        // The fake's length is in milliseconds and the engine's duration in seconds, so 200000
        // here becomes 200 below. The wait matters to tests that seek, as a seek can be clamped
        // only to a known duration.
        players.last()->lengthMs = 200000;
        players.last()->report(MediaPlayer::State::Playing);
        ASSERT_TRUE(waitUntil([&] { return engine->queueDuration() == 200; }));
    }

    // Members are destroyed in reverse order: the engine before the log, the log before the
    // settings, and the temporary folders last.
    TempXdgDirs xdg;
    FakeClock clock;
    FakePlayerFactory players;
    std::unique_ptr<KeyValueFile> defaults;
    std::unique_ptr<DisconnectLog> log;
    std::unique_ptr<PlayerManager> engine;
};

TEST_F(MprisTest, StatusAndMetadataFollowTheChannel) {
    EXPECT_EQ(playerctl({u"status"_s}), u"Stopped"_s);
    engine->play(Channel{u"1"_s, u"Jazz Café"_s, {}, u"Jazz"_s, u"http://127.0.0.1:9/a.mp3"_s});
    // With song details present, the song supplies title and artist, and the channel's name moves
    // to the album field.
    engine->updateNowPlaying(u"So What"_s, u"Miles Davis"_s, std::nullopt);
    EXPECT_EQ(playerctl({u"status"_s}), u"Playing"_s);
    EXPECT_EQ(playerctl({u"metadata"_s, u"xesam:title"_s}), u"So What"_s);
    EXPECT_EQ(playerctl({u"metadata"_s, u"xesam:artist"_s}), u"Miles Davis"_s);
    EXPECT_EQ(playerctl({u"metadata"_s, u"xesam:album"_s}), u"Jazz Café"_s);

    const QString art = xdg.root() + u"/art.png"_s;
    engine->setNowPlayingArtwork(art);
    EXPECT_EQ(playerctl({u"metadata"_s, u"mpris:artUrl"_s}), QUrl::fromLocalFile(art).toString());

    playerctl({u"stop"_s});
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(playerctl({u"status"_s}), u"Stopped"_s);
    playerctl({u"play"_s});
    EXPECT_TRUE(engine->isPlaying()) << "play starts the last channel again";
}

// A media applet's "show the player": CanRaise is true and Raise reaches the engine's raiseRequested,
// which the program connects to its window.
TEST_F(MprisTest, RaiseIsOfferedAndReachesTheApp) {
    const auto gdbus = [](QStringList args) {
        return onBus(u"gdbus"_s, QStringList{u"call"_s, u"--session"_s, u"--dest"_s,
                                             QLatin1String(MprisService::kServiceName), u"--object-path"_s,
                                             QLatin1String(MprisService::kObjectPath), u"--method"_s} +
                                     args);
    };
    // Properties.Get returns a variant, which gdbus prints in angle brackets inside a one-element
    // tuple.
    EXPECT_EQ(gdbus({u"org.freedesktop.DBus.Properties.Get"_s, u"org.mpris.MediaPlayer2"_s, u"CanRaise"_s}),
              u"(<true>,)"_s);
    // The spy counts only signals emitted after it is built, so it must exist before the call.
    QSignalSpy raised(engine.get(), &PlayerManager::raiseRequested);
    EXPECT_EQ(gdbus({u"org.mpris.MediaPlayer2.Raise"_s}), u"()"_s);
    EXPECT_EQ(raised.count(), 1);
}

TEST_F(MprisTest, PlayPausePausesTheSongQueueAndPositionSeeks) {
    playSongs();
    // MPRIS gives lengths in microseconds: 200 s is 200000000.
    EXPECT_EQ(playerctl({u"metadata"_s, u"mpris:length"_s}), u"200000000"_s);
    EXPECT_EQ(playerctl({u"metadata"_s, u"xesam:artist"_s}), u"Band"_s);

    playerctl({u"play-pause"_s});
    EXPECT_FALSE(engine->isPlaying());
    // A paused queue keeps its player, which is what lets the second play-pause resume it.
    EXPECT_TRUE(engine->queuePlayer());
    EXPECT_EQ(playerctl({u"status"_s}), u"Paused"_s);
    playerctl({u"play-pause"_s});
    EXPECT_TRUE(engine->isPlaying());

    // playerctl takes the position in seconds, and the engine must report the same 42 after the
    // trip through microseconds.
    playerctl({u"position"_s, u"42"_s});
    EXPECT_EQ(engine->queueElapsed(), 42.0);

    playerctl({u"next"_s});
    EXPECT_EQ(engine->queueIndex(), 1);
    EXPECT_EQ(playerctl({u"metadata"_s, u"xesam:title"_s}), u"Song 2"_s);
}

// What the real dbus-monitor sees of our Seeked signals.
class SeekedMonitor {
public:
    SeekedMonitor() {
        process_.start(u"dbus-monitor"_s,
                       {u"--session"_s, u"type='signal',interface='org.mpris.MediaPlayer2.Player',"
                                        "member='Seeked'"_s});
    }
    // dbus-monitor runs until it is stopped, so it is killed and then waited for before the
    // QProcess goes away.
    ~SeekedMonitor() {
        process_.kill();
        process_.waitForFinished(int(kEventTimeout.count()));
    }
    // A monitor first loses its bus name; from then on it sees the matching signals.
    bool ready() {
        return process_.waitForStarted(int(kEventTimeout.count())) &&
               waitUntil([&] { return read().contains("member=NameLost"); });
    }
    // The positions (microseconds) of the Seeked signals seen so far.
    QList<qlonglong> positions() {
        // The monitor prints a header line containing member=Seeked, then the argument on its own
        // line, such as "int64 42000000". Dropping the six characters of "int64 " leaves the
        // number.
        QList<qlonglong> out;
        const QList<QByteArray> lines = read().split('\n');
        // The bound leaves out a header whose argument line has not arrived yet; a later call
        // parses the whole output again and finds it.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].contains("member=Seeked") && lines[i + 1].trimmed().startsWith("int64 "))
                out.append(lines[i + 1].trimmed().mid(6).toLongLong());
        return out;
    }

private:
    const QByteArray &read() {
        // Reading takes the new bytes out of the process, so they are collected here for ready()
        // and positions() to search from the start.
        output_ += process_.readAllStandardOutput();
        return output_;
    }
    QProcess process_;
    QByteArray output_;
};

TEST_F(MprisTest, EverySeekIsAnnouncedWithItsPosition) {
    SeekedMonitor monitor;
    // A seek made before the monitor listens would be missed, and the counts below would be wrong.
    ASSERT_TRUE(monitor.ready());
    playSongs();

    playerctl({u"position"_s, u"42"_s});
    ASSERT_TRUE(waitUntil([&] { return monitor.positions().size() == 1; }));
    EXPECT_EQ(monitor.positions(), QList<qlonglong>{42000000});
    // playerctl moves the position on by the time since the seek while the song plays.
    EXPECT_NEAR(playerctl({u"position"_s}).toDouble(), 42.0, 5.0);

    // A seek from the app's own scrubber, clamped to the song, is announced too.
    engine->seekQueue(500);
    ASSERT_TRUE(waitUntil([&] { return monitor.positions().size() == 2; }));
    // 500 s lies past the end of the 200 s song, so the seek lands half a second before it, at
    // 199.5 s.
    EXPECT_EQ(monitor.positions().last(), 199500000);

    // A position for another track is stale: no seek, no signal.
    onBus(u"dbus-send"_s, {u"--session"_s, u"--print-reply"_s, u"--dest=org.mpris.MediaPlayer2.marlune"_s,
                           u"/org/mpris/MediaPlayer2"_s, u"org.mpris.MediaPlayer2.Player.SetPosition"_s,
                           u"objpath:/org/marlune/track/999"_s, u"int64:1000000"_s});
    // A signal that must not come gives nothing to wait for, so the test allows a fixed time for
    // it to show up.
    runEventLoopFor(300ms);
    EXPECT_EQ(monitor.positions().size(), 2);
    EXPECT_EQ(engine->queueElapsed(), 199.5);
}

TEST_F(MprisTest, PlayAfterAPlexTrackEndedPlaysThatTrackAgain) {
    // Gives the engine a last channel, so that play has two candidates after the track ends and
    // must pick the track.
    engine->play(Channel{u"1"_s, u"Radio One"_s, {}, {}, u"http://127.0.0.1:9/a.mp3"_s});
    PlexTrack track;
    track.id = u"7"_s;
    track.title = u"Plex Song"_s;
    track.artist = u"Plex Band"_s;
    track.partKey = u"/library/parts/7/file.mp3"_s;
    engine->playPlexTrack(track, u"http://plex.local:32400"_s, u"tok"_s);
    players.last()->report(MediaPlayer::State::Ended);
    ASSERT_TRUE(waitUntil([&] { return !engine->isPlaying(); }));

    for (const QString &command : {u"play"_s, u"play-pause"_s}) {
        // In the second round the track is playing again after "play", and an error ends it this
        // time. So play is tried after a normal end and play-pause after a failure.
        if (engine->isPlaying()) players.last()->report(MediaPlayer::State::Error);
        ASSERT_TRUE(waitUntil([&] { return !engine->isPlaying(); })) << command.toStdString();
        playerctl({command});
        EXPECT_TRUE(engine->isPlaying()) << command.toStdString();
        EXPECT_EQ(engine->currentPlexTrack(), track) << command.toStdString();
        EXPECT_FALSE(engine->currentChannel()) << command.toStdString();
        EXPECT_EQ(players.last()->url.toString(),
                  u"http://plex.local:32400/library/parts/7/file.mp3?X-Plex-Token=tok"_s)
            << command.toStdString();
        EXPECT_EQ(playerctl({u"metadata"_s, u"xesam:title"_s}), u"Plex Song"_s) << command.toStdString();
    }

    // After the user stops, play goes back to the last channel.
    playerctl({u"stop"_s});
    // The stop forgets the Plex track, unlike an end or an error, so this play finds only the
    // channel.
    playerctl({u"play"_s});
    ASSERT_TRUE(engine->currentChannel());
    EXPECT_EQ(engine->currentChannel()->id, u"1"_s);
    EXPECT_FALSE(engine->currentPlexTrack());
}

} // namespace
