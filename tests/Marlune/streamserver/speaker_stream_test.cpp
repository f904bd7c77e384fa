// The speaker WAV stream with a capture file written by the test and time driven by a fake clock.
#include "Marlune/platform/FakeClock.h"
#include "Marlune/streamserver/SonosProxy.h"
#include "Marlune/streamserver/StreamProtocol.h"

#include "StreamServerTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpSocket>
#include <QtEndian>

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
        port_ = freePort();
        proxy_ = std::make_unique<SonosProxy>(
            port_, clock_,
            SonosProxy::Options{u"/nonexistent/ffmpeg"_s, xdg_.cacheHome() + u"/stream-server"_s});
        proxy_->setLanAddressOverride(u"127.0.0.1"_s);
        // No helper: the test writes the capture itself.
        auto task = proxy_->start(u"http://127.0.0.1:9/channel.mp3"_s, std::nullopt);
        ASSERT_TRUE(driveClock(
            clock_, [&] { return task.isReady(); }, 100ms, 200));
        ASSERT_TRUE(runTask(std::move(task)).ok());
        ASSERT_TRUE(log_.contains(u"the bundled ffmpeg helper is missing or won't start"_s));
        capture_.setFileName(*proxy_->pcmFile());
        ASSERT_TRUE(capture_.open(QIODevice::WriteOnly | QIODevice::Append));
    }
    void TearDown() override { proxy_->stop(); }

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
        ASSERT_TRUE(waitUntil([&] { return clock_.pendingCount() == 1; })); // polling the end of the file
    }
    // The pump ends at its next look once the server has seen the client go.
    EXPECT_TRUE(waitUntil([&] {
        clock_.advance(25ms);
        return clock_.pendingCount() == 0;
    }));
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
    ASSERT_TRUE(waitUntil([&] { return clock_.pendingCount() == 1; })); // the pump sleeps at the end of file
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
    ASSERT_TRUE(waitUntil([&] { return clock_.pendingCount() == 1; }));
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
    ASSERT_TRUE(waitUntil([&] { return clock_.pendingCount() == 1; }));

    // A restarted ffmpeg writes the capture anew from zero length; it is now shorter than the read position.
    capture_.resize(0);
    written_ = 0;
    appendFrames(12 * kFramesPerSecond + 1, 0x7F);
    clock_.advance(25ms);
    ASSERT_TRUE(client.waitFor(before + 10 * kBytesPerSecond));
    EXPECT_EQ(client.received().mid(before, 8), framesFrom(2 * kFramesPerSecond + 1, 2, 0x7F));
}

TEST_F(SpeakerStreamTest, ASpeakerThatStopsReadingIsClosedAndReported) {
    proxy_->setCushionSeconds(0);
    int wedged = 0;
    proxy_->setOnStreamWedged([&] { ++wedged; });
    appendFrames(11 * kFramesPerSecond);
    StalledClient speaker(port_, streamRequest(true));
    driveClock(
        clock_, [] { return false; }, 100ms, 2);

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
    clock_.advance(4s);
    EXPECT_EQ(wedged, 0); // at most 4 s without progress: within the 5 s limit
    for (int i = 0; i < 2 && wedged == 0; ++i)
        clock_.advance(2s);
    EXPECT_EQ(wedged, 1);
    EXPECT_TRUE(log_.contains(u"s - Sonos disconnected. Closing socket and signaling reconnect."_s));
    EXPECT_TRUE(waitUntil([&] { return speaker.serverClosed(); }));
    clock_.advance(10s);
    EXPECT_EQ(wedged, 1);
}

TEST_F(SpeakerStreamTest, AStalledPlayerThatIsNoSpeakerIsLeftOpen) {
    int wedged = 0;
    proxy_->setOnStreamWedged([&] { ++wedged; });
    appendFrames(11 * kFramesPerSecond);
    StalledClient player(port_, streamRequest(false));
    driveClock(
        clock_, [] { return false; }, 100ms, 2);
    for (int round = 0; round < 60; ++round) {
        appendFrames(kFramesPerSecond);
        settle(20ms);
        clock_.advance(1s);
    }
    EXPECT_EQ(wedged, 0);
    EXPECT_FALSE(player.serverClosed());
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

TEST_F(SpeakerStreamTest, RoutesRequestsByMethodAndPath) {
    // HEAD of any path: the reply head only, then the server closes.
    ReadingClient head(port_, streamRequest(false, "HEAD", "/cast/master.m3u8"));
    ASSERT_TRUE(waitUntil([&] { return head.isClosed(); }));
    EXPECT_EQ(head.received(), wavReplyHead());

    // Any other method outside "/cast/" gets the stream, logged as a stream request.
    ReadingClient post(port_, streamRequest(false, "POST", "/anything"));
    ASSERT_TRUE(post.waitFor(headBytes()));
    EXPECT_EQ(post.received().mid(wavReplyHead().size(), 4), "RIFF");
    EXPECT_TRUE(log_.contains(u"[SonosProxy] incoming GET /stream (sonos=false)"_s));

    // A request line without a protocol version is routed like any other.
    ReadingClient bare(port_, "GET /cast/master.m3u8\n");
    ASSERT_TRUE(waitUntil([&] { return bare.isClosed(); }));
    EXPECT_TRUE(
        bare.received().startsWith("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"));
    EXPECT_TRUE(bare.received().endsWith(castMasterPlaylist()));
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
    EXPECT_EQ(reply, castUnavailableReply());
}
