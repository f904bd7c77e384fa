// The speaker WAV stream with a capture file written by the test and time driven by a fake clock.
#include "Marlune/platform/FakeClock.h"
#include "Marlune/streamserver/SonosProxy.h"
#include "Marlune/streamserver/StreamProtocol.h"

#include "StreamServerTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QtEndian>

#include <sys/stat.h>

using namespace marlune;
using namespace marlune::streamserver;
using namespace marlune::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Audio whose every 4-byte frame holds its own index in the file, so a position can be read back.
QByteArray framesFrom(qint64 firstFrame, qint64 frames, quint8 marker = 0) {
    QByteArray bytes(frames * 4, Qt::Uninitialized);
    for (qint64 i = 0; i < frames; ++i) {
        const quint32 value = (quint32(firstFrame + i) & 0x00FFFFFF) | (quint32(marker) << 24);
        qToLittleEndian(value, bytes.data() + i * 4);
    }
    return bytes;
}

class SpeakerStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int attempt = 1;; ++attempt) {
            port_ = freePort();
            proxy_ = std::make_unique<SonosProxy>(port_, clock_,
                                                  SonosProxy::Options{u"/nonexistent/ffmpeg"_s,
                                                                      xdg_.cacheHome() + u"/stream-server"_s,
                                                                      limits()});
            proxy_->setLanAddressOverride(u"127.0.0.1"_s);
            // The speaker is this host; other loopback addresses stand for other hosts on the network.
            proxy_->setSpeakerHost(u"127.0.0.1"_s);
            // No helper: the test writes the capture itself.
            auto task = proxy_->start(u"http://127.0.0.1:9/channel.mp3"_s, std::nullopt);
            ASSERT_TRUE(driveClock(
                clock_, [&] { return task.isReady(); }, 100ms, 200));
            const SonosProxy::StartResult started = runTask(std::move(task));
            if (started.ok()) break;
            // Tests running beside this one may take the probed free port before the server listens.
            ASSERT_TRUE(started.error->kind == SonosProxy::StartError::Kind::Listener && attempt < 5)
                << started.error->message.toStdString();
        }
        ASSERT_TRUE(log_.contains(u"the bundled ffmpeg helper is missing or won't start"_s));
        capture_.setFileName(*proxy_->pcmFile());
        ASSERT_TRUE(capture_.open(QIODevice::WriteOnly | QIODevice::Append));
    }
    void TearDown() override { proxy_->stop(); }
    // No helper runs, so the server does not watch one: the test writes the capture itself.
    virtual SonosProxy::Limits limits() const {
        SonosProxy::Limits limits;
        limits.healthInterval = 0ms;
        return limits;
    }

    void appendFrames(qint64 frames, quint8 marker = 0) {
        capture_.write(framesFrom(written_, frames, marker));
        capture_.flush();
        written_ += frames;
    }
    // Lets real socket events through while fake time stands still.
    void settle(std::chrono::milliseconds real = 200ms) { runEventLoopFor(real); }
    static constexpr qint64 kFramesPerSecond = 44100;
    static qsizetype headBytes() { return wavReplyHead().size() + 44; }

    TempXdgDirs xdg_;
    StreamLog log_;
    app::FakeClock clock_;
    quint16 port_ = 0;
    std::unique_ptr<SonosProxy> proxy_;
    QFile capture_;
    qint64 written_ = 0;
};

} // namespace

TEST_F(SpeakerStreamTest, WaitsForFiveSecondsOfAudioThenStartsACushionBehindTheEnd) {
    proxy_->setCushionSeconds(20);
    appendFrames(3 * kFramesPerSecond);
    ReadingClient client(port_, streamRequest(false));
    ASSERT_TRUE(client.waitFor(headBytes()));
    driveClock(
        clock_, [] { return false; }, 100ms, 5);
    settle();
    EXPECT_EQ(client.received().size(), headBytes()); // head and header at once, no audio before the pre-roll

    appendFrames(17 * kFramesPerSecond + 100); // 20 s + 400 bytes in all
    driveClock(
        clock_, [&] { return client.received().size() >= headBytes() + 20 * kBytesPerSecond; }, 100ms, 50);
    ASSERT_TRUE(client.waitFor(headBytes() + 20 * kBytesPerSecond));
    EXPECT_TRUE(
        log_.contains(u"client connected, stream from pos=400 / %1 (sonos=false)"_s.arg(written_ * 4)));
    const QByteArray audio = client.received().mid(headBytes());
    EXPECT_EQ(audio.left(8), framesFrom(100, 2)); // frame 100 is byte 400
}

TEST_F(SpeakerStreamTest, PreRollEndsWhenTheSessionChanges) {
    appendFrames(kFramesPerSecond);
    ReadingClient client(port_, streamRequest(true));
    ASSERT_TRUE(client.waitFor(headBytes()));
    proxy_->stop();
    driveClock(
        clock_, [&] { return client.isClosed(); }, 100ms, 5);
    EXPECT_TRUE(waitUntil([&] { return client.isClosed(); }));
    EXPECT_EQ(client.received().size(), headBytes());
}

TEST_F(SpeakerStreamTest, AStoppedSessionEndsItsStreams) {
    appendFrames(6 * kFramesPerSecond);
    ReadingClient client(port_, streamRequest(false));
    ASSERT_TRUE(client.waitFor(headBytes() + 6 * kBytesPerSecond));
    proxy_->stop();
    driveClock(
        clock_, [&] { return client.isClosed(); }, 25ms, 10);
    EXPECT_TRUE(waitUntil([&] { return client.isClosed(); }));
}

TEST_F(SpeakerStreamTest, AStreamWhoseClientLeftStopsBeingPumped) {
    appendFrames(6 * kFramesPerSecond);
    {
        ReadingClient client(port_, streamRequest(false));
        ASSERT_TRUE(client.waitFor(headBytes() + 6 * kBytesPerSecond));
        // The pump polls the end of the file; its watcher sleeps beside it.
        ASSERT_TRUE(waitUntil([&] { return clock_.pendingCount() == 2; }));
    }
    ASSERT_TRUE(waitUntil([&] { return proxy_->openConnections() == 0; })); // the server saw it go
    clock_.advance(25ms);
    EXPECT_EQ(clock_.pendingCount(), 1); // the watcher ends at its next wake
    clock_.advance(2s);
    EXPECT_EQ(clock_.pendingCount(), 0);
}

TEST_F(SpeakerStreamTest, CushionWaitEndsAtTheTargetOrTheTimeout) {
    appendFrames(kFramesPerSecond);
    auto waiting = proxy_->waitForCushion(20, 1.5);
    clock_.advance(1400ms);
    EXPECT_FALSE(waiting.isReady());
    clock_.advance(100ms);
    EXPECT_TRUE(waiting.isReady());

    appendFrames(19 * kFramesPerSecond);
    EXPECT_TRUE(proxy_->waitForCushion(20, 1.5).isReady()); // enough audio: done at the first look
}

TEST_F(SpeakerStreamTest, SilenceAsksForOneReconnectAfter30sAndEndsTheStreamAfter60s) {
    appendFrames(6 * kFramesPerSecond);
    ReadingClient client(port_, streamRequest(false));
    ASSERT_TRUE(client.waitFor(headBytes() + 6 * kBytesPerSecond));
    ASSERT_TRUE(waitUntil([&] { return clock_.pendingCount() == 2; })); // the pump sleeps at the end of file
    const QString request = u"30s silent EOF in serve()"_s;

    for (int i = 0; i < 1198; ++i)
        clock_.advance(25ms);
    EXPECT_EQ(log_.count(request), 0);
    clock_.advance(25ms); // the 1199th sleep
    EXPECT_EQ(log_.count(request), 1);
    EXPECT_GT(proxy_->lastUpstreamTroubleAt(), 0);
    for (int i = 0; i < 20; ++i)
        clock_.advance(25ms); // the requested restart runs (and finds no helper)
    EXPECT_FALSE(proxy_->isReconnectPending());

    // New audio starts the count again and allows a new request.
    appendFrames(kFramesPerSecond);
    clock_.advance(25ms);
    ASSERT_TRUE(client.waitFor(headBytes() + 7 * kBytesPerSecond));
    ASSERT_TRUE(waitUntil([&] { return clock_.pendingCount() == 2; }));
    for (int i = 0; i < 1199; ++i)
        clock_.advance(25ms);
    EXPECT_EQ(log_.count(request), 2);
    for (int i = 0; i < 1200; ++i)
        clock_.advance(25ms);
    EXPECT_FALSE(client.isClosed());
    clock_.advance(25ms); // the 2400th sleep
    EXPECT_TRUE(waitUntil([&] { return client.isClosed(); }));
    EXPECT_EQ(log_.count(request), 2);
}

TEST_F(SpeakerStreamTest, ARestartedCaptureIsFollowedFromACushionBehindItsNewEnd) {
    appendFrames(14 * kFramesPerSecond);
    ReadingClient client(port_, streamRequest(false));
    const qsizetype before = headBytes() + 10 * kBytesPerSecond; // the stream began 10 s behind the end
    ASSERT_TRUE(client.waitFor(before));
    ASSERT_TRUE(waitUntil([&] { return clock_.pendingCount() == 2; }));

    // A restarted ffmpeg writes the capture anew from zero length; it is now shorter than the read position.
    capture_.resize(0);
    written_ = 0;
    appendFrames(12 * kFramesPerSecond + 1, 0x7F);
    clock_.advance(25ms);
    ASSERT_TRUE(client.waitFor(before + 10 * kBytesPerSecond));
    EXPECT_EQ(client.received().mid(before, 8), framesFrom(2 * kFramesPerSecond + 1, 2, 0x7F));
}

TEST_F(SpeakerStreamTest, AClientThatStopsReadingIsClosedAndOnlyASpeakerIsReported) {
    struct Case {
        const char *name;
        QList<QByteArray> request; // sent in separate writes
        const char *from;          // the client's address; the speaker's host is 127.0.0.1
        int cushion;
        int openAfter; // seconds without progress that are still within the limit
        bool reported; // the speaker manager hears of it
    };
    const QByteArray player = streamRequest(false);
    const Case cases[] = {
        {"speaker", {streamRequest(true)}, "127.0.0.1", 0, 4, true}, // a cushion and five seconds
        {"speaker whose User-Agent comes later",
         {"GET /stream HTTP/1.1\r\n", "User-Agent: Sonos/80.1\r\n\r\n"},
         "127.0.0.1",
         0,
         4,
         true},
        {"speaker with a long cushion", {streamRequest(true)}, "127.0.0.1", 30, 30, true}, // at most the idle
                                                                                           // limit
        {"player", {player}, "127.0.0.1", 0, 30, false},
        {"player naming sonos elsewhere",
         {"GET /stream?sonos=1 HTTP/1.1\r\nX-Note: Sonos\r\n\r\n"},
         "127.0.0.1",
         0,
         30,
         false},
        // Any host can send a speaker's User-Agent: another host's stalled stream is only closed.
        {"another host with a speaker's User-Agent", {streamRequest(true)}, "127.0.0.2", 0, 30, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        proxy_->setCushionSeconds(c.cushion);
        QStringList wedged;
        proxy_->setOnStreamWedged([&](const QString &peer) { wedged.append(peer); });
        const int streamsBefore = log_.count(u"client connected, stream from"_s);
        if (written_ < 11 * kFramesPerSecond) appendFrames(11 * kFramesPerSecond - written_);
        StalledClient client(port_, c.request.first(), c.from);
        for (qsizetype i = 1; i < c.request.size(); ++i) {
            settle(50ms);
            client.send(c.request[i]);
        }
        ASSERT_TRUE(
            waitUntil([&] { return log_.count(u"client connected, stream from"_s) > streamsBefore; }));

        // Keep the capture growing until the pump is stuck in a send: then only the watcher sleeps.
        int quietRounds = 0;
        for (int round = 0; round < 300 && quietRounds < 5; ++round) {
            appendFrames(kFramesPerSecond);
            settle(30ms);
            if (clock_.pendingCount() == 2) {
                clock_.advance(25ms); // the pump idles at the end of the file: let it read on
                quietRounds = 0;
            } else {
                ++quietRounds;
            }
        }
        ASSERT_EQ(quietRounds, 5);
        clock_.advance(std::chrono::seconds(c.openAfter));
        EXPECT_FALSE(client.serverClosed());
        for (int i = 0; i < 2 && !client.serverClosed(); ++i) {
            clock_.advance(2s);
            settle(50ms);
        }
        EXPECT_TRUE(waitUntil([&] { return client.serverClosed(); }));
        const QStringList reports = c.reported ? QStringList{u"127.0.0.1"_s} : QStringList{};
        EXPECT_EQ(wedged, reports);
        clock_.advance(10s);
        EXPECT_EQ(wedged, reports);
        proxy_->setOnStreamWedged({});
    }
    EXPECT_EQ(log_.count(u"s - Sonos disconnected. Closing socket and signaling reconnect."_s), 3);
    EXPECT_EQ(log_.count(u"[SonosProxy] stream client took nothing for "_s), 3);
    EXPECT_EQ(log_.count(u"[SonosProxy] 127.0.0.2 names a speaker but is no host of the playing group"_s), 1);
}

TEST_F(SpeakerStreamTest, StopClosesAStalledPlayerThatIsNoSpeaker) {
    appendFrames(11 * kFramesPerSecond);
    StalledClient player(port_, streamRequest(false));
    driveClock(
        clock_, [] { return false; }, 100ms, 2);
    for (int round = 0; round < 20; ++round) {
        appendFrames(kFramesPerSecond);
        settle(20ms);
        clock_.advance(1s);
    }
    ASSERT_FALSE(player.serverClosed());
    proxy_->stop(); // fake time stands still: only stop() itself can end the stream
    EXPECT_TRUE(waitUntil([&] { return player.serverClosed(); }));
}

TEST_F(SpeakerStreamTest, AConnectionWithoutARequestIsDroppedAfterTheTimeout) {
    EXPECT_EQ(SonosProxy::kRequestTimeout, 10s);
    proxy_->setRequestTimeout(300ms);
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, port_);
    ASSERT_TRUE(waitUntil([&] { return idle.state() == QAbstractSocket::ConnectedState; }));
    ReadingClient asking(port_, streamRequest(false)); // waits for audio: its request came in time
    ASSERT_TRUE(asking.waitFor(headBytes()));
    EXPECT_TRUE(waitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));
    settle(500ms);
    EXPECT_FALSE(asking.isClosed());
}

TEST_F(SpeakerStreamTest, AnswersByMethodAndPathAndOpensNoStreamForAnythingElse) {
    struct Case {
        const char *name;
        QList<QByteArray> pieces;
        QByteArray status;
        QByteArray reply; // the whole reply, when it matters
    };
    const QByteArray ok = "HTTP/1.1 200 OK";
    const QByteArray master =
        castFileReplyHead(u"application/vnd.apple.mpegurl"_s, 121) + castMasterPlaylist();
    const Case cases[] = {
        {"split request line", {"GET /cast/mas", "ter.m3u8 HTTP/1.1\r\n\r\n"}, ok, master},
        {"split before the empty line",
         {"GET /cast/master.m3u8 HTTP/1.1\r\nHost: h\r\n", "\r\n"},
         ok,
         master},
        {"absolute-form", {"GET http://192.168.1.9:8765/cast/master.m3u8 HTTP/1.1\r\n\r\n"}, ok, master},
        {"no version", {"GET /cast/master.m3u8\n"}, ok, master},
        {"HEAD of the stream", {"HEAD /stream HTTP/1.1\r\n\r\n"}, ok, wavReplyHead()},
        {"HEAD of the master playlist",
         {"HEAD /cast/master.m3u8 HTTP/1.1\r\n\r\n"},
         ok,
         castFileReplyHead(u"application/vnd.apple.mpegurl"_s, 121)},
        {"HEAD of a missing segment",
         {"HEAD /cast/seg_000.ts HTTP/1.1\r\n\r\n"},
         "HTTP/1.1 404 Not Found",
         {}},
        {"missing segment", {"GET /cast/seg_000.ts HTTP/1.1\r\n\r\n"}, "HTTP/1.1 404 Not Found", {}},
        {"HEAD of an unknown path", {"HEAD /x HTTP/1.1\r\n\r\n"}, "HTTP/1.1 404 Not Found", {}},
        {"unknown path", {"GET /anything HTTP/1.1\r\n\r\n"}, "HTTP/1.1 404 Not Found", {}},
        {"root", {"GET / HTTP/1.1\r\n\r\n"}, "HTTP/1.1 404 Not Found", {}},
        {"long path", {"GET /" + QByteArray(8000, 'a') + " HTTP/1.1\r\n\r\n"}, "HTTP/1.1 404 Not Found", {}},
        {"lower-case method",
         {"get /stream HTTP/1.1\r\n\r\n"},
         "HTTP/1.1 405 Method Not Allowed",
         emptyReply(405)},
        {"lower-case head", {"head /stream HTTP/1.1\r\n\r\n"}, "HTTP/1.1 405 Method Not Allowed", {}},
        {"POST with a body",
         {"POST /stream HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"},
         "HTTP/1.1 405 Method Not Allowed",
         {}},
        {"DELETE of a cast file",
         {"DELETE /cast/playlist.m3u8 HTTP/1.1\r\n\r\n"},
         "HTTP/1.1 405 Method Not Allowed",
         {}},
        {"OPTIONS", {"OPTIONS * HTTP/1.1\r\n\r\n"}, "HTTP/1.1 405 Method Not Allowed", {}},
        {"binary garbage",
         {QByteArray("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\r\n\r\n", 15)},
         "HTTP/1.1 400 Bad Request",
         {}},
        {"text garbage", {"hello\r\n\r\n"}, "HTTP/1.1 400 Bad Request", emptyReply(400)},
        {"1 MB header",
         {"GET /stream HTTP/1.1\r\nX-Big: " + QByteArray(1'000'000, 'a') + "\r\n\r\n"},
         "HTTP/1.1 431 Request Header Fields Too Large",
         emptyReply(431)},
        {"Latin-1 header value",
         {"GET /cast/master.m3u8 HTTP/1.1\r\nUser-Agent: Sonos \xff\r\nX-Room: K\xfc"
          "che\r\n\r\n"},
         ok,
         master},
        {"control character in a header value",
         {"GET /cast/master.m3u8 HTTP/1.1\r\nX-Room: K\xfc\x1b[0m\r\n\r\n"},
         "HTTP/1.1 400 Bad Request",
         {}},
        {"non-UTF-8 path", {"GET /cast/\xff.ts HTTP/1.1\r\n\r\n"}, "HTTP/1.1 400 Bad Request", {}},
        {"resource name", {"GET /cast/:sxm_channels.json HTTP/1.1\r\n\r\n"}, "HTTP/1.1 400 Bad Request", {}},
        {"resource-like segment", {"GET /cast/:seg.ts HTTP/1.1\r\n\r\n"}, "HTTP/1.1 400 Bad Request", {}},
        {"dot-dot", {"GET /cast/../etc/passwd HTTP/1.1\r\n\r\n"}, "HTTP/1.1 400 Bad Request", {}},
        {"encoded dot-dot",
         {"GET /cast/%2e%2e%2fetc%2fpasswd HTTP/1.1\r\n\r\n"},
         "HTTP/1.1 400 Bad Request",
         {}},
        {"upper-case encoded dot-dot",
         {"GET /cast/%2E%2E/playlist.m3u8 HTTP/1.1\r\n\r\n"},
         "HTTP/1.1 400 Bad Request",
         {}},
        {"half-encoded dot-dot",
         {"GET /cast/.%2e/playlist.m3u8 HTTP/1.1\r\n\r\n"},
         "HTTP/1.1 400 Bad Request",
         {}},
        {"double-encoded dot-dot",
         {"GET /cast/%252e%252e%252fplaylist.m3u8 HTTP/1.1\r\n\r\n"},
         "HTTP/1.1 400 Bad Request",
         {}},
        {"overlong dot-dot",
         {"GET /cast/%c0%ae%c0%ae/playlist.m3u8 HTTP/1.1\r\n\r\n"},
         "HTTP/1.1 400 Bad Request",
         {}},
        {"backslash dot-dot",
         {"GET /cast/..\\playlist.m3u8 HTTP/1.1\r\n\r\n"},
         "HTTP/1.1 400 Bad Request",
         {}},
        {"encoded slash", {"GET /cast/a%2fb.ts HTTP/1.1\r\n\r\n"}, "HTTP/1.1 400 Bad Request", {}},
        {"temporary segment", {"GET /cast/seg_000.ts.tmp HTTP/1.1\r\n\r\n"}, "HTTP/1.1 400 Bad Request", {}},
        {"cast folder itself", {"GET /cast/ HTTP/1.1\r\n\r\n"}, "HTTP/1.1 400 Bad Request", {}},
    };
    const qsizetype linesBefore = log_.lines().size();
    for (const Case &c : cases) {
        const QByteArray reply = exchange(port_, c.pieces);
        EXPECT_EQ(statusLine(reply), c.status) << c.name;
        if (!c.reply.isEmpty()) {
            EXPECT_EQ(reply, c.reply) << c.name;
        }
        EXPECT_FALSE(reply.contains("RIFF")) << c.name;
    }
    EXPECT_FALSE(log_.contains(u"incoming GET /stream"_s));
    EXPECT_EQ(proxy_->openConnections(), 0);
    // What clients sent reaches the log escaped and cut short.
    for (const QString &line : log_.lines().mid(linesBefore)) {
        EXPECT_LE(line.size(), 260) << line.left(80).toStdString();
        EXPECT_FALSE(std::any_of(line.begin(), line.end(), [](QChar ch) { return ch.unicode() < 0x20; }))
            << line.left(80).toStdString();
    }
}

TEST_F(SpeakerStreamTest, LimitsConnectionsPerAddressAndInAll) {
    SonosProxy::Limits limits = proxy_->limits();
    limits.maxConnections = 5;
    limits.maxConnectionsPerAddress = 3;
    proxy_->setLimits(limits);
    const QHostAddress second(u"127.0.0.2"_s);
    const QHostAddress third(u"127.0.0.3"_s);

    // Connections that never send a request hold their place until the request timeout.
    std::vector<std::unique_ptr<StalledClient>> fromSecond;
    for (int i = 0; i < 3; ++i)
        fromSecond.push_back(std::make_unique<StalledClient>(port_, QByteArray(), "127.0.0.2"));
    ASSERT_TRUE(waitUntil([&] { return proxy_->openConnectionsFrom(second) == 3; }));
    StalledClient fourth(port_, QByteArray(), "127.0.0.2");
    EXPECT_TRUE(waitUntil([&] { return fourth.serverClosed(); })); // closed at once
    EXPECT_EQ(proxy_->openConnectionsFrom(second), 3);

    std::vector<std::unique_ptr<StalledClient>> fromThird;
    for (int i = 0; i < 2; ++i)
        fromThird.push_back(std::make_unique<StalledClient>(port_, QByteArray(), "127.0.0.3"));
    ASSERT_TRUE(waitUntil([&] { return proxy_->openConnections() == 5; }));
    StalledClient sixth(port_, QByteArray(), "127.0.0.3");
    EXPECT_TRUE(waitUntil([&] { return sixth.serverClosed(); })); // five in all
    EXPECT_TRUE(
        log_.contains(u"[SonosProxy] refused a connection from 127.0.0.2: 3 open, 3 from that address"_s));

    fromSecond.clear();
    ASSERT_TRUE(waitUntil([&] { return proxy_->openConnections() == 2; }));
    ReadingClient player(port_, "GET /cast/master.m3u8 HTTP/1.1\r\n\r\n", "127.0.0.3");
    ASSERT_TRUE(waitUntil([&] { return player.isClosed(); }));
    EXPECT_TRUE(player.received().endsWith(castMasterPlaylist()));
    for (const auto &client : fromThird)
        EXPECT_FALSE(client->serverClosed());
}

TEST_F(SpeakerStreamTest, ThePlayingGroupGetsInWhenOtherHostsFillTheConnections) {
    SonosProxy::Limits limits = proxy_->limits();
    limits.maxConnections = 6;
    limits.maxConnectionsPerAddress = 2;
    proxy_->setLimits(limits);
    proxy_->setGroupHosts({u"127.0.0.5"_s}); // a second room of the group
    appendFrames(11 * kFramesPerSecond);

    // Three other hosts fill the table with two streams each that take nothing, oldest first.
    std::vector<std::unique_ptr<StalledClient>> strangers;
    for (const char *host : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        for (int i = 0; i < 2; ++i) {
            strangers.push_back(std::make_unique<StalledClient>(port_, streamRequest(false), host));
            ASSERT_TRUE(waitUntil(
                [&] { return log_.count(u"client connected, stream from"_s) == int(strangers.size()); }));
        }
    }
    EXPECT_EQ(proxy_->openConnections(), 6);
    StalledClient refused(port_, streamRequest(false), "127.0.0.6");
    EXPECT_TRUE(waitUntil([&] { return refused.serverClosed(); }));

    // The speaker reconnects three times over (past the limit per host) and the other room joins: each
    // gets its stream in place of the oldest stream of another host.
    std::vector<std::unique_ptr<ReadingClient>> group;
    for (const char *host : {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.5"})
        group.push_back(std::make_unique<ReadingClient>(port_, streamRequest(true), host));
    for (const auto &client : group)
        EXPECT_TRUE(client->waitFor(headBytes() + kBytesPerSecond));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(waitUntil([&] { return strangers[i]->serverClosed(); })) << i;
    EXPECT_TRUE(waitUntil([&] { return proxy_->openConnections() == 6; })) << proxy_->openConnections();
    EXPECT_FALSE(strangers[4]->serverClosed());
    EXPECT_FALSE(strangers[5]->serverClosed());
    EXPECT_EQ(log_.count(u"[SonosProxy] connections full: closing the oldest stream of 127.0.0.2"_s), 2);
    EXPECT_EQ(log_.count(u"[SonosProxy] connections full: closing the oldest stream of 127.0.0.3"_s), 2);
    for (const auto &client : group)
        EXPECT_FALSE(client->isClosed());

    // With every remaining place taken by the group, another host is still refused.
    StalledClient late(port_, streamRequest(false), "127.0.0.7");
    EXPECT_TRUE(waitUntil([&] { return late.serverClosed(); }));
}

TEST_F(SpeakerStreamTest, AStreamClientThatReadsTooSlowlyIsClosed) {
    appendFrames(11 * kFramesPerSecond);
    struct Reader {
        const char *name;
        std::unique_ptr<StalledClient> client;
        qsizetype bytesPerSecond;
        bool closed; // at the end
    };
    Reader readers[] = {
        {"slow client", std::make_unique<StalledClient>(port_, streamRequest(false), "127.0.0.2"), 1024,
         true},
        {"slow speaker", std::make_unique<StalledClient>(port_, streamRequest(true), "127.0.0.1"), 1024,
         true},
        // With its own receive buffer, as a real player's.
        {"client at 32 KB/s", std::make_unique<StalledClient>(port_, streamRequest(false), "127.0.0.3", 0),
         32 * 1024, false},
    };
    QStringList wedged;
    proxy_->setOnStreamWedged([&](const QString &peer) { wedged.append(peer); });
    ASSERT_TRUE(waitUntil([&] { return log_.count(u"client connected, stream from"_s) == 3; }));

    // The capture grows faster than any of them reads, so the server always waits on them. What the
    // kernel holds for a client unread does not count as taken: one window of a minute decides.
    for (int second = 0; second < 75; ++second) {
        appendFrames(kFramesPerSecond);
        for (Reader &reader : readers)
            reader.client->read(reader.bytesPerSecond);
        settle(20ms);
        clock_.advance(1s);
    }
    for (Reader &reader : readers) {
        if (reader.closed) {
            EXPECT_TRUE(waitUntil([&] { return reader.client->serverClosed(); })) << reader.name;
        } else {
            EXPECT_FALSE(reader.client->serverClosed()) << reader.name;
        }
    }
    EXPECT_EQ(wedged, QStringList{u"127.0.0.1"_s});
    EXPECT_EQ(log_.count(u"[SonosProxy] stream client took "_s), 1);
    EXPECT_EQ(log_.count(u"[SonosProxy] speaker took "_s), 1);
    EXPECT_FALSE(log_.contains(u"took nothing"_s) || log_.contains(u"write wedged"_s));
}

TEST_F(SpeakerStreamTest, CastRequestsAfterStopGetServiceUnavailable) {
    // A connection accepted during the session, whose request arrives after the stop.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port_);
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    settle(100ms);
    proxy_->stop();
    socket.write("GET /cast/master.m3u8 HTTP/1.1\r\n\r\n");
    QByteArray reply;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    reply += socket.readAll();
    EXPECT_EQ(reply, emptyReply(503));
}

namespace {

// The server watches the capture once a second and keeps only its newest twelve seconds on disk.
class CaptureDiskUseTest : public SpeakerStreamTest {
protected:
    SonosProxy::Limits limits() const override {
        SonosProxy::Limits limits;
        limits.captureKeepBytes = 12 * kBytesPerSecond;
        return limits;
    }
    qint64 allocatedBytes() const {
        struct stat info {};
        if (::stat(QFile::encodeName(capture_.fileName()).constData(), &info) != 0) return -1;
        return qint64(info.st_blocks) * 512;
    }
};

} // namespace

TEST_F(CaptureDiskUseTest, KeepsOnlyTheNewestAudioOnDiskWhileReadersGoOn) {
    appendFrames(6 * kFramesPerSecond);
    ReadingClient speaker(port_, streamRequest(true));
    ASSERT_TRUE(speaker.waitFor(headBytes() + 6 * kBytesPerSecond));

    // A long session: more than five times what is kept.
    qint64 mostAllocated = 0;
    for (int second = 0; second < 60; ++second) {
        appendFrames(kFramesPerSecond);
        clock_.advance(25ms); // the pump polls the end of the file
        ASSERT_TRUE(speaker.waitFor(headBytes() + written_ * 4)) << second;
        clock_.advance(975ms);
        mostAllocated = std::max(mostAllocated, allocatedBytes());
    }
    EXPECT_EQ(QFileInfo(capture_.fileName()).size(), written_ * 4); // every offset stays where it was
    EXPECT_GT(mostAllocated, 0);
    EXPECT_LE(mostAllocated, 12 * kBytesPerSecond + 2 * kBytesPerSecond + 128 * 1024);

    // Without holes the file system makes the capture start afresh instead, and readers jump with it.
    if (!log_.contains(u"capture reached its size limit and starts afresh"_s)) {
        // The speaker heard every frame in order, on both sides of the trimmed part.
        EXPECT_TRUE(speaker.received().mid(headBytes()) == framesFrom(0, written_));
        // A new client still gets its ten seconds of cushion, all of it real audio.
        ReadingClient late(port_, streamRequest(false));
        ASSERT_TRUE(late.waitFor(headBytes() + 10 * kBytesPerSecond));
        EXPECT_TRUE(late.received().mid(headBytes(), 10 * kBytesPerSecond) ==
                    framesFrom(written_ - 10 * kFramesPerSecond, 10 * kFramesPerSecond));
    }
}
