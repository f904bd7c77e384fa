// The stream server against real ffmpeg and fixture upstreams: sessions, speakers, casting, reconnects.
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/streamserver/SonosProxy.h"
#include "Marlune/streamserver/StreamProtocol.h"

#include "FixtureServer.h"
#include "StreamServerTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <thread>

using namespace marlune;
using namespace marlune::streamserver;
using namespace marlune::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The two virtual hooks are read in SetUp and not in a constructor, because a base constructor
// would not reach the overrides of the derived fixtures.
class SonosProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        upstream_ =
            std::make_unique<FixtureServer>(QStringLiteral(MARLUNE_UPSTREAM_FIXTURE),
                                            upstreamArgs() << u"--work"_s << xdg_.root() + u"/upstream"_s);
        ASSERT_TRUE(upstream_->start());
        port_ = freePort();
        tempDir_ = xdg_.cacheHome() + u"/stream-server"_s;
        proxy_ = std::make_unique<SonosProxy>(port_, clock(), SonosProxy::Options{{}, tempDir_});
        // Makes the server publish loopback addresses, so the URLs it returns equal those built by
        // local().
        proxy_->setLanAddressOverride(u"127.0.0.1"_s);
    }
    void TearDown() override {
        // The test that destroys the server itself leaves nothing here to stop.
        if (!proxy_) return;
        // Let the helper of this test end before the next test starts.
        const qint64 pid = proxy_->ffmpegProcessId();
        proxy_->stop();
        waitUntil([&] { return !processExists(pid); });
    }
    virtual QStringList upstreamArgs() const { return {}; }
    virtual app::Clock &clock() { return app::Clock::system(); }

    // The optional count says how many segments behind the live edge of an HLS channel to begin: 8
    // becomes "-live_start_index -8" on the helper's command line.
    SonosProxy::StartResult start(const QString &path, std::optional<int> segments = std::nullopt) {
        return runTask(proxy_->start(upstream_->url(path).toString(), segments));
    }
    QString local(const QString &path) const { return u"http://127.0.0.1:%1%2"_s.arg(port_).arg(path); }
    // Waits until the capture holds `seconds` of audio: the helper writes it at its own pace, which a
    // busy machine slows down.
    bool waitForCapture(int seconds) const {
        // There is no capture path before a session starts or after it stops, so the path is
        // tested before its size is read.
        return waitUntil([&] {
            return proxy_->pcmFile() && QFileInfo(*proxy_->pcmFile()).size() >= seconds * kBytesPerSecond;
        });
    }
    // Hidden entries count too, so no leftover escapes the checks for an empty folder. The names
    // come sorted, which the comparisons with whole lists rely on.
    QStringList tempEntries() const {
        return QDir(tempDir_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // Status, content type and body size of a GET, as curl saw them.
    QString curlSummary(const QString &path) {
        // Without --path-as-is curl would fold "/cast/../etc/passwd" into "/etc/passwd" before
        // sending, and the server would never see the dots. A reply without a content type leaves
        // two spaces in the summary, as in "400  0".
        const ToolResult result =
            runTool(u"curl"_s, {u"-s"_s, u"--path-as-is"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s,
                                u"%{http_code} %{content_type} %{size_download}"_s, local(path)});
        return QString::fromUtf8(result.output);
    }

    TempXdgDirs xdg_;
    StreamLog log_;
    std::unique_ptr<FixtureServer> upstream_;
    quint16 port_ = 0;
    QString tempDir_;
    // Declared after the upstream, the log and the directories, so it is destroyed before them.
    std::unique_ptr<SonosProxy> proxy_;
};

// The reply is the HTTP head, then a 44-byte WAV header, then samples. Cutting off both leaves
// data that starts on a frame.
QByteArray audioOf(const QByteArray &received) {
    return received.mid(wavReplyHead().size() + 44);
}

// A stream that starts at the first captured byte begins with the decoder's silent priming samples.
QByteArray oneSecondAfterPriming(const QByteArray &audio) {
    // Skips half a second and keeps the next full one, so the input needs at least 1.5 s of audio;
    // tests that read /stream wait for 2 s. At 44100 Hz the skip is 22050 whole frames, which
    // keeps the channels in place.
    return audio.mid(kBytesPerSecond / 2, kBytesPerSecond);
}

} // namespace

TEST_F(SonosProxyTest, StreamsTheUpstreamToneToASpeakerAsEndlessWav) {
    proxy_->setCushionSeconds(10);
    proxy_->setSpeakerHost(u"127.0.0.1"_s);
    const auto result = start(u"/tone.mp3?burst=12&rate=2"_s);
    ASSERT_TRUE(result.ok()) << result.error->message.toStdString();
    EXPECT_EQ(result.streamURL, local(u"/stream"_s));
    EXPECT_EQ(proxy_->castStreamURL(), local(u"/cast/master.m3u8"_s));
    EXPECT_TRUE(log_.contains(u"[SonosProxy] HLS playlist ready:\n#EXTM3U"_s));

    ASSERT_TRUE(waitForCapture(6));

    ReadingClient speaker(port_, streamRequest(true));
    ASSERT_TRUE(speaker.waitFor(wavReplyHead().size() + 44 + 2 * kBytesPerSecond));
    const QByteArray received = speaker.received();
    EXPECT_EQ(received.left(wavReplyHead().size()), wavReplyHead());
    EXPECT_EQ(received.mid(wavReplyHead().size(), 44), *wavHeader(44100, 2));
    EXPECT_NEAR(toneFrequency(oneSecondAfterPriming(audioOf(received))), 440.0, 5.0);
    EXPECT_TRUE(log_.contains(u"[SonosProxy] incoming GET /stream (sonos=true)"_s));
    EXPECT_TRUE(log_.contains(u"(sonos=true)"_s));
    // The first group is where the client starts, the second how much was captured at that moment.
    const QRegularExpression connected(
        uR"(client connected, stream from pos=(\d+) / (\d+) \(sonos=true\))"_s);
    // Without this flag the loop would pass even if the log held no matching line.
    bool found = false;
    for (const QString &line : log_.lines()) {
        const auto match = connected.match(line);
        if (!match.hasMatch()) continue;
        found = true;
        // The client starts one cushion behind the end, or at 0 if less has been captured. With 6
        // s captured, 6 - 10 is negative and gives 0; with 12 s it starts at second 2.
        EXPECT_EQ(match.captured(1).toLongLong(),
                  std::max<qint64>(0, match.captured(2).toLongLong() - 10 * kBytesPerSecond));
    }
    EXPECT_TRUE(found);
}

TEST_F(SonosProxyTest, ServesTheCastLadderAndRefusesNamesOutsideIt) {
    ASSERT_TRUE(start(u"/tone.mp3?burst=12&rate=2"_s).ok());

    // The query string plays no part in finding the file.
    EXPECT_EQ(curlSummary(u"/cast/master.m3u8?x=1"_s), u"200 application/vnd.apple.mpegurl 121"_s);
    // Names that climb out of the folder, contain a slash or are empty are refused with 400. A
    // well-formed name with no file behind it, such as seg_999.ts below, gets 404.
    EXPECT_EQ(curlSummary(u"/cast/../etc/passwd"_s), u"400  0"_s);
    EXPECT_EQ(curlSummary(u"/cast/a/b.ts"_s), u"400  0"_s);
    EXPECT_EQ(curlSummary(u"/cast/"_s), u"400  0"_s);
    EXPECT_EQ(curlSummary(u"/cast/seg_999.ts"_s), u"404  0"_s);
    EXPECT_TRUE(log_.contains(u"[SonosProxy] cast GET seg_999.ts -> 404"_s));

    const ToolResult playlist = runTool(u"curl"_s, {u"-s"_s, local(u"/cast/playlist.m3u8"_s)});
    ASSERT_TRUE(playlist.output.contains("#EXTINF")) << playlist.output.toStdString();
    // A segment is taken from the playlist because ffmpeg lists it there once it is finished. Its
    // size on disk then no longer changes and can be compared with the download.
    const QByteArray segment =
        QRegularExpression(u"seg_\\d+\\.ts"_s).match(QString::fromUtf8(playlist.output)).captured().toUtf8();
    const qint64 onDisk = QFileInfo(QDir(*proxy_->hlsDir()).filePath(QString::fromUtf8(segment))).size();
    EXPECT_EQ(curlSummary(u"/cast/"_s + QString::fromUtf8(segment)), u"200 video/mp2t %1"_s.arg(onDisk));

    // ffprobe follows the master playlist to the media playlist and on to the segments, so this
    // checks that the served names lead to one another and decode.
    const ToolResult probe = runTool(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s,
                                                    u"stream=codec_name,sample_rate,channels"_s, u"-of"_s,
                                                    u"csv=p=0"_s, local(u"/cast/master.m3u8"_s)});
    EXPECT_EQ(probe.exitCode, 0);
    EXPECT_TRUE(probe.output.startsWith("aac,44100,2")) << probe.output.toStdString();
}

TEST_F(SonosProxyTest, HeadGetsTheHeadOfWhatGetWouldSend) {
    ASSERT_TRUE(start(u"/tone.mp3?burst=12"_s).ok());
    // Comparing the complete output also shows that no body byte follows the head.
    EXPECT_EQ(runTool(u"curl"_s, {u"-s"_s, u"-I"_s, local(u"/stream"_s)}).output, wavReplyHead());

    const QStringList segments = QDir(*proxy_->hlsDir()).entryList({u"seg_*.ts"_s}, QDir::Files);
    ASSERT_FALSE(segments.isEmpty());
    // Sorted by name, the first segment is the oldest. It is finished, so its size holds still
    // between this reading and the request.
    const qint64 size = QFileInfo(QDir(*proxy_->hlsDir()).filePath(segments.first())).size();
    const ToolResult head = runTool(u"curl"_s, {u"-s"_s, u"-I"_s, local(u"/cast/"_s + segments.first())});
    EXPECT_EQ(head.output, castFileReplyHead(u"video/mp2t"_s, size));
}

TEST_F(SonosProxyTest, StopLeavesNoHelperAndNoTemporaryFiles) {
    ASSERT_TRUE(start(u"/tone.mp3?burst=12"_s).ok());
    // The process id, folder name and input path are noted now because stop() clears the session's
    // paths while the checks below still need them.
    const qint64 pid = proxy_->ffmpegProcessId();
    ASSERT_TRUE(processExists(pid));
    const QString folder = QFileInfo(*proxy_->hlsDir()).fileName();
    ASSERT_EQ(tempEntries().size(), 3); // the capture, the cast folder and the input file
    ASSERT_TRUE(proxy_->inputFile());
    const QString input = *proxy_->inputFile();

    // The helper keeps the capture path out of its command line (it writes to its standard output), and
    // reads the upstream's address from the input file.
    QFile cmdline(u"/proc/%1/cmdline"_s.arg(pid));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    // The kernel separates the arguments with zero bytes. Item 0 is the program itself, so the
    // options start at index 1.
    const QList<QByteArray> argv = cmdline.readAll().split('\0');
    EXPECT_EQ(argv.mid(1, 2), (QList<QByteArray>{"-nostdin", "-hide_banner"}));
    EXPECT_TRUE(argv.contains("pipe:1"));
    EXPECT_FALSE(argv.contains(proxy_->pcmFile()->toUtf8()));
    // If "-i" were absent, indexOf would give -1 and this would compare the program name with the
    // input path, so the check still fails as it should.
    EXPECT_EQ(argv.value(argv.indexOf("-i") + 1), QFile::encodeName(input));
    EXPECT_FALSE(argv.join(' ').contains("/tone.mp3"));
    // The log shows the capture path in the place where the real command line has pipe:1.
    EXPECT_TRUE(log_.contains(u" -f s16le "_s + *proxy_->pcmFile()));

    proxy_->stop();
    // The paths and the input file are gone as soon as stop() returns. The end of the process and
    // the removal of the cast folder may come later, so those are waited for.
    EXPECT_FALSE(proxy_->pcmFile());
    EXPECT_FALSE(proxy_->inputFile());
    EXPECT_FALSE(QFile::exists(input));
    EXPECT_FALSE(proxy_->castStreamURL());
    EXPECT_TRUE(waitUntil([&] { return !processExists(pid) && tempEntries().isEmpty(); }))
        << tempEntries().join(u' ').toStdString();
    EXPECT_EQ(log_.count(u"[SonosProxy] ffmpeg ended (rc="_s), 1);
    EXPECT_TRUE(log_.contains(u"cancelled=true)"_s));
    // An end that was asked for must not count as upstream trouble, or the server would schedule a
    // reconnect for a session that is over.
    EXPECT_FALSE(log_.contains(u"cancelled=false)"_s));
    EXPECT_EQ(log_.count(u"[SonosProxy] removing retired cast dir "_s + folder), 1);
    EXPECT_FALSE(log_.contains(u"[SonosProxy] reconnect"_s));
}

TEST_F(SonosProxyTest, StartWhileRunningReplacesTheSession) {
    ASSERT_TRUE(start(u"/tone.mp3?burst=12"_s).ok());
    const qint64 oldPid = proxy_->ffmpegProcessId();
    const QString oldCapture = *proxy_->pcmFile();
    const QString oldFolder = *proxy_->hlsDir();
    const qint64 oldSession = proxy_->session();

    ASSERT_TRUE(start(u"/tone.mp3?burst=12"_s).ok());
    // Replacing a running session advances the number by one, not once for the stop and once more
    // for the start.
    EXPECT_EQ(proxy_->session(), oldSession + 1);
    EXPECT_NE(*proxy_->pcmFile(), oldCapture);
    EXPECT_NE(*proxy_->hlsDir(), oldFolder);
    // The old capture has to be gone when start() returns, while the old helper and cast folder
    // may take a little longer.
    EXPECT_FALSE(QFile::exists(oldCapture));
    EXPECT_TRUE(waitUntil([&] { return !processExists(oldPid) && !QFile::exists(oldFolder); }));
    EXPECT_EQ(log_.count(u"removing retired cast dir "_s + QFileInfo(oldFolder).fileName()), 1);
    // Clearing away the old session must leave the new folder and helper alone, which is why this
    // comes after the wait for the old ones to go.
    EXPECT_TRUE(QDir(*proxy_->hlsDir()).exists());
    EXPECT_TRUE(processExists(proxy_->ffmpegProcessId()));
}

TEST_F(SonosProxyTest, StopWhileWaitingForThePlaylistCancelsTheStart) {
    auto task = proxy_->start(upstream_->url(u"/tone.mp3?burst=12"_s).toString(), std::nullopt);
    proxy_->stop(); // the start is still waiting for the first cast playlist
    // The task is collected only after the stop. It has to finish with an error of its own kind,
    // since a caller left waiting for a playlist would hang.
    const auto result = runTask(std::move(task));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, SonosProxy::StartError::Kind::Cancelled);
    EXPECT_FALSE(proxy_->isListening());
}

TEST_F(SonosProxyTest, RefusesAddressesThatAreNotNetworkStreams) {
    struct Case {
        QString text;
        SonosProxy::StartError::Kind kind;
    };
    // The kinds differ by how far the text gets: a readable URL with the wrong scheme or without a
    // host is UnsupportedSource, while a space in the host or text with no scheme is BadURL.
    const Case cases[] = {
        {u"file:///etc/passwd"_s, SonosProxy::StartError::Kind::UnsupportedSource},
        {u"concat:/etc/passwd"_s, SonosProxy::StartError::Kind::UnsupportedSource},
        {u"http:/etc/passwd"_s, SonosProxy::StartError::Kind::UnsupportedSource},
        {u"http://exa mple.com/x.m3u8"_s, SonosProxy::StartError::Kind::BadURL},
        {u"just words"_s, SonosProxy::StartError::Kind::BadURL},
    };
    for (const Case &c : cases) {
        const qint64 session = proxy_->session();
        const auto result = runTask(proxy_->start(c.text, 3));
        ASSERT_FALSE(result.ok()) << c.text.toStdString();
        EXPECT_EQ(result.error->kind, c.kind) << c.text.toStdString();
        EXPECT_FALSE(result.error->message.isEmpty());
        // A refused start still takes a session number, although it leaves no path, listener or
        // helper behind.
        EXPECT_EQ(proxy_->session(), session + 1);
        EXPECT_FALSE(proxy_->sourceURL() || proxy_->pcmFile() || proxy_->hlsDir() || proxy_->isListening());
        EXPECT_FALSE(proxy_->hasFFmpegRun());
    }
    EXPECT_TRUE(tempEntries().isEmpty());
}

TEST_F(SonosProxyTest, StopOnAnIdleServerOnlyAdvancesTheSession) {
    proxy_->setCushionSeconds(25);
    proxy_->stop();
    // The number goes from 0 to 1 even with nothing to stop, while the chosen cushion is kept and
    // no trouble is recorded.
    EXPECT_EQ(proxy_->session(), 1);
    EXPECT_EQ(proxy_->cushionSeconds(), 25);
    EXPECT_EQ(proxy_->lastUpstreamTroubleAt(), 0);
    EXPECT_FALSE(proxy_->isListening());
}

TEST_F(SonosProxyTest, ADestroyedServerLeavesNoFilesAndNoHelper) {
    ASSERT_TRUE(start(u"/tone.mp3?burst=12"_s).ok());
    const qint64 pid = proxy_->ffmpegProcessId();
    ASSERT_TRUE(processExists(pid));
    // The destructor thus has a folder with files in it to remove, not just an empty one.
    ASSERT_FALSE(QDir(*proxy_->hlsDir()).isEmpty());
    proxy_.reset();
    // At once, with no event loop in between: the app may exit right after.
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(u' ').toStdString();
    EXPECT_FALSE(processExists(pid));
}

TEST_F(SonosProxyTest, TheFirstStartSweepsWhatAnEarlierRunLeftBehind) {
    const auto leave = [&](const QString &name) {
        const QString path = QDir(tempDir_).filePath(name);
        // Names starting with "cast-" become folders holding one segment, the others become empty
        // files, matching the two shapes a session leaves behind.
        if (name.startsWith(u"cast-")) {
            QDir().mkpath(path);
            QFile segment(path + u"/seg_000.ts"_s);
            ASSERT_TRUE(segment.open(QIODevice::WriteOnly));
        } else {
            QFile capture(path);
            ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
        }
    };
    // The folder has to exist first, because QFile does not create missing parent directories.
    QDir().mkpath(tempDir_);
    leave(u"cast-LEFT"_s); // just now, by a run that crashed
    leave(u"sonos-LEFT.pcm"_s);
    ASSERT_TRUE(start(u"/tone.mp3?burst=12"_s).ok());
    QStringList live = {QFileInfo(*proxy_->hlsDir()).fileName(), QFileInfo(*proxy_->pcmFile()).fileName(),
                        QFileInfo(*proxy_->inputFile()).fileName()};
    live.sort();
    // Both leftovers were made moments ago, so age did not decide here: with no other instance
    // running, the first start takes fresh ones too.
    EXPECT_EQ(tempEntries(), live);

    // While this instance runs, another one's first start takes nothing that is still fresh.
    leave(u"cast-RECENT"_s);
    // The second server has its own port but shares the temporary folder, so its sweep meets the
    // files of the first one's running session.
    SonosProxy other(freePort(), clock(), SonosProxy::Options{{}, tempDir_});
    other.setLanAddressOverride(u"127.0.0.1"_s);
    ASSERT_TRUE(runTask(other.start(upstream_->url(u"/tone.mp3?burst=12"_s).toString(), std::nullopt)).ok());
    EXPECT_TRUE(QDir(QDir(tempDir_).filePath(u"cast-RECENT"_s)).exists());
    EXPECT_TRUE(QFile::exists(*proxy_->pcmFile()));
    EXPECT_TRUE(QFile::exists(*proxy_->inputFile()));
    EXPECT_TRUE(QDir(*proxy_->hlsDir()).exists());
    const qint64 otherPid = other.ffmpegProcessId();
    other.stop();
    // TearDown looks after proxy_ alone, so the helper of this second server is waited for here.
    waitUntil([&] { return !processExists(otherPid); });
}

TEST_F(SonosProxyTest, EverythingTheServerWritesIsOwnerOnlyWhateverTheUmask) {
    // With a mask of 0, nothing but the server's own care keeps group and others out. The mask
    // belongs to the whole process, so it is put back before the first assertion can leave the
    // test.
    const mode_t previous = ::umask(0);
    const auto result = start(u"/tone.mp3?burst=12"_s);
    ::umask(previous);
    ASSERT_TRUE(result.ok());
    const QDir cast(*proxy_->hlsDir());
    // Waits for a segment so that the loop below also checks a file written by the helper and not
    // just those made by the server.
    ASSERT_TRUE(waitUntil([&] { return !cast.entryList({u"seg_*.ts"_s}, QDir::Files).isEmpty(); }));
    EXPECT_EQ(unixMode(tempDir_), 0700);
    EXPECT_EQ(unixMode(*proxy_->pcmFile()), 0600);
    EXPECT_EQ(unixMode(*proxy_->inputFile()), 0600);
    EXPECT_EQ(unixMode(cast.path()), 0700);
    for (const QString &name : cast.entryList(QDir::Files))
        EXPECT_EQ(unixMode(cast.filePath(name)), 0600) << name.toStdString();
}

TEST_F(SonosProxyTest, HostileConnectionsFromOneHostLeaveTheSpeakerPlaying) {
    SonosProxy::Limits limits = proxy_->limits();
    limits.streamIdleLimit = 3s; // stand-ins for 30 s and 10 s
    limits.requestTimeout = 3s;
    proxy_->setLimits(limits);
    proxy_->setCushionSeconds(10);
    ASSERT_TRUE(start(u"/tone.mp3?burst=12&rate=1"_s).ok());
    // One second more than the cushion, so the speaker can be given its full 10 s straight away.
    ASSERT_TRUE(waitForCapture(11));

    // The speaker starts playing once its cushion has arrived, and plays in real time from then on.
    ReadingClient speaker(port_, streamRequest(true));
    // The count of received bytes at which the head, the WAV header and 10 s of audio have
    // arrived.
    const qsizetype cushionEnd = wavReplyHead().size() + 44 + 10 * kBytesPerSecond;
    ASSERT_TRUE(speaker.waitFor(cushionEnd));
    QElapsedTimer playing;
    playing.start();
    qint64 leastBuffered = std::numeric_limits<qint64>::max();
    int mostOpen = 0;
    int mostFromHost = 0;
    const QHostAddress host(u"127.0.0.2"_s);
    const auto observe = [&] {
        // Milliseconds times bytes per second, divided by 1000, gives the bytes a real speaker
        // would have played by now.
        const qint64 played = playing.elapsed() * kBytesPerSecond / 1000;
        // cushionEnd less 10 s is the size of both headers, so this is audio received minus audio
        // played. Four seconds into playing with 13 s received, 9 s are left; below zero the
        // speaker would have fallen silent.
        leastBuffered =
            std::min(leastBuffered, speaker.received().size() - (cushionEnd - 10 * kBytesPerSecond) - played);
        mostOpen = std::max(mostOpen, proxy_->openConnections());
        mostFromHost = std::max(mostFromHost, proxy_->openConnectionsFrom(host));
    };
    // Taken with the speaker already connected, so its descriptors belong to the count that must
    // be reached again at the end.
    const int baseline = openDescriptorCount();

    // A hundred connections from one host that never read: streams, silent ones and half requests.
    std::vector<std::unique_ptr<StalledClient>> hostile;
    for (int i = 0; i < 100; ++i) {
        // The remainder picks the kind: 0 asks for the stream, 1 sends nothing, and 2 leaves out
        // the blank line that would end the request.
        const QByteArray request = i % 3 == 0   ? streamRequest(false)
                                   : i % 3 == 1 ? QByteArray()
                                                : QByteArray("GET /stream HTTP/1.1\r\nHost: x\r\n");
        hostile.push_back(std::make_unique<StalledClient>(port_, request, "127.0.0.2"));
        // Gives the event loop a turn after each connection, so the counts are sampled while the
        // flood builds up and not just after it.
        QCoreApplication::processEvents();
        observe();
    }
    const qsizetype waveEnd = speaker.received().size();
    // Six more seconds of audio take longer than the 3 s limits set above, so the idle and request
    // timeouts have time to act while the speaker plays.
    ASSERT_TRUE(waitUntil([&] {
        observe();
        return speaker.received().size() >= waveEnd + 6 * kBytesPerSecond;
    }));
    // The limit is both reached and kept: 8 connections from the flooding host, and with the
    // speaker at most 9 in all.
    EXPECT_EQ(mostFromHost, 8);
    EXPECT_LE(mostOpen, 9);
    EXPECT_GT(leastBuffered, 0) << "the speaker ran dry";
    const qint64 received = speaker.received().size() - cushionEnd;
    // Real time is 44100 frames of 4 bytes, or 176400 bytes a second. The bound lies just below,
    // to allow for timing.
    EXPECT_GE(double(received) * 1000.0 / double(playing.elapsed()), 176000.0);
    int closedByServer = 0;
    for (const auto &client : hostile)
        closedByServer += client->serverClosed() ? 1 : 0;
    // Of 100 connections at most 8 were let in together, so at least 92 were closed by the server.
    // Timeouts can add to that.
    EXPECT_GE(closedByServer, 92);

    hostile.clear();
    EXPECT_TRUE(waitUntil([&] {
        // Descriptors must return to exactly the earlier count, which shows that no closed
        // connection kept a socket or file open.
        return proxy_->openConnectionsFrom(host) == 0 && openDescriptorCount() == baseline;
    })) << openDescriptorCount()
        << " descriptors, " << baseline << " before";
    EXPECT_FALSE(speaker.isClosed());
}

TEST_F(SonosProxyTest, SweepsOnlyStaleItemsOfEarlierSessions) {
    QDir().mkpath(tempDir_);
    // The two ages lie on either side of the limit: an item 120 s old is stale, one 30 s old is
    // not.
    const QDateTime twoMinutesAgo = QDateTime::currentDateTimeUtc().addSecs(-120);
    const QDateTime halfAMinuteAgo = QDateTime::currentDateTimeUtc().addSecs(-30);
    const auto make = [&](const QString &name, const QDateTime &when, bool folder) {
        const QString path = QDir(tempDir_).filePath(name);
        if (folder) {
            // The nested folder checks that a stale cast folder is removed with everything beneath
            // it.
            QDir().mkpath(path + u"/inner"_s);
            QFile inner(path + u"/inner/seg_000.ts"_s);
            inner.open(QIODevice::WriteOnly);
        }
        if (!folder) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
        // The times are set last, since creating something inside a folder renews its modification
        // time. The first entry is the access time, the second the modification time.
        const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    make(u"sonos-OLD.pcm"_s, twoMinutesAgo, false);
    make(u"cast-OLD"_s, twoMinutesAgo, true);
    make(u"sonos-RECENT.pcm"_s, halfAMinuteAgo, false);
    make(u"sonos-OLD.txt"_s, twoMinutesAgo, false);
    make(u"other.pcm"_s, twoMinutesAgo, false);
    make(u"sonos-OLD.m3u8"_s, twoMinutesAgo, false); // input files that name an upstream
    make(u"sonos-OLD.ffconcat"_s, twoMinutesAgo, false);
    make(u"sonos-RECENT.ffconcat"_s, halfAMinuteAgo, false);
    make(u"other.ffconcat"_s, twoMinutesAgo, false);

    // Called directly, because a first start would also take fresh leftovers and age would decide
    // nothing.
    proxy_->removeStaleTempFiles();
    // Of nine items four go. The five that stay are too recent, carry another prefix or have
    // another extension; an item must match in name and be old enough to be removed.
    EXPECT_EQ(tempEntries(), (QStringList{u"other.ffconcat"_s, u"other.pcm"_s, u"sonos-OLD.txt"_s,
                                          u"sonos-RECENT.ffconcat"_s, u"sonos-RECENT.pcm"_s}));
}

TEST_F(SonosProxyTest, FeedsTheSampleTapFromTheFirstCapturedByte) {
    // Owned with the subscriber, which runs on the tap's thread.
    struct Seen {
        std::mutex mutex;
        std::vector<std::pair<qint64, qint64>> chunks; // (sample time, frames)
        QByteArray audio;
        std::atomic<bool> inside = false;
    };
    const auto seen = std::make_shared<Seen>();
    // Set before the start, because a session begun without a subscriber runs no tap.
    proxy_->setOnPCMSample([seen](const PCMBuffer &buffer, const PCMTime &time) {
        seen->inside = true;
        {
            const std::lock_guard lock(seen->mutex);
            seen->audio += buffer.data;
            seen->chunks.emplace_back(time.sampleTime, buffer.frameLength);
        }
        // The sleep is outside the lock, so the test can look at the chunks meanwhile, and it
        // makes it likely that stop() arrives during a call.
        std::this_thread::sleep_for(20ms); // a subscriber that takes its time with each buffer
        seen->inside = false;
    });
    ASSERT_TRUE(start(u"/tone.mp3?burst=12"_s).ok());
    ASSERT_TRUE(waitUntil([&] {
        const std::lock_guard lock(seen->mutex);
        return seen->chunks.size() >= 10;
    }));
    proxy_->stop();
    // What the subscriber uses may go once stop() has returned.
    EXPECT_FALSE(seen->inside);
    const std::lock_guard lock(seen->mutex);
    qint64 expected = 0;
    for (const auto &[time, frames] : seen->chunks) {
        // Each chunk must start where the one before ended, and the first at 0. Full chunks would
        // give 0, 8192, 16384; a gap or a repeat breaks the sum.
        EXPECT_EQ(time, expected);
        expected += frames;
    }
    EXPECT_NEAR(toneFrequency(oneSecondAfterPriming(seen->audio)), 440.0, 5.0);
}

TEST_F(SonosProxyTest, NoTapRunsWithoutASubscriberAtStart) {
    ASSERT_TRUE(start(u"/tone.mp3?burst=12"_s).ok());
    std::atomic<int> calls = 0;
    // Setting a subscriber in the middle of a session does not start a tap for it, so the count
    // stays at 0.
    proxy_->setOnPCMSample([&](const PCMBuffer &, const PCMTime &) { ++calls; });
    runEventLoopFor(700ms);
    EXPECT_EQ(calls, 0);
}

class LiveHlsUpstreamTest : public SonosProxyTest {
protected:
    QStringList upstreamArgs() const override { return {u"--hls"_s}; }
};

TEST_F(LiveHlsUpstreamTest, StartsBehindTheLiveEdgeOfAnHlsChannel) {
    // Starting 8 segments behind the edge needs a playlist that already lists 8.
    ASSERT_TRUE(waitUntil([&] {
        return runTool(u"curl"_s, {u"-s"_s, upstream_->url(u"/live/index.m3u8"_s).toString()})
                   .output.count("#EXTINF") >= 8;
    }));
    const auto result = start(u"/live/index.m3u8"_s, 8);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(log_.contains(u"-live_start_index -8 -i "_s));
    ASSERT_TRUE(waitForCapture(6));

    ReadingClient player(port_, streamRequest(false));
    ASSERT_TRUE(player.waitFor(wavReplyHead().size() + 44 + 2 * kBytesPerSecond));
    EXPECT_NEAR(toneFrequency(oneSecondAfterPriming(audioOf(player.received()))), 440.0, 5.0);
    EXPECT_TRUE(log_.contains(u"(sonos=false)"_s));
}

class UpstreamReconnectTest : public SonosProxyTest {
protected:
    // Delays and checks in the server now pass only when a test advances this clock, while ffmpeg
    // and the network still run in real time. Tests therefore wait for the latter and advance for
    // the former.
    app::Clock &clock() override { return fake_; }
    app::FakeClock fake_;
};

TEST_F(UpstreamReconnectTest, RestartsADyingUpstreamWithAGrowingDelay) {
    auto task = proxy_->start(upstream_->url(u"/dying.mp3"_s).toString(), std::nullopt);
    // The start waits on the fake clock, so waiting for the task alone could hang. Up to 200 steps
    // of 100 ms give it 20 s of fake time.
    ASSERT_TRUE(driveClock(
        fake_, [&] { return task.isReady(); }, 100ms, 200));
    ASSERT_TRUE(runTask(std::move(task)).ok());

    // The delay grows by half a second with each attempt.
    const double delays[] = {0.5, 1.0, 1.5};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const QString line =
            u"[SonosProxy] reconnect (attempt %1, in %2s) - ffmpeg exited rc="_s.arg(attempt).arg(
                QString::number(delays[attempt - 1], 'f', 1));
        // The helper's exit is a real event and is waited for in real time. The clock stands still
        // meanwhile, so the delay begins at the current fake time.
        ASSERT_TRUE(waitUntil([&] { return log_.contains(line); })) << line.toStdString();
        EXPECT_EQ(proxy_->lastUpstreamTroubleAt(), double(fake_.now().toMSecsSinceEpoch()) / 1000.0);
        EXPECT_EQ(log_.count(u"[SonosProxy] ffmpeg start: "_s), attempt);

        // More trouble while a restart waits only moves the time of the latest trouble.
        fake_.advance(100ms);
        proxy_->scheduleUpstreamReconnect(u"30s silent EOF in serve()"_s);
        EXPECT_EQ(proxy_->reconnectAttempts(), attempt);
        EXPECT_EQ(proxy_->lastUpstreamTroubleAt(), double(fake_.now().toMSecsSinceEpoch()) / 1000.0);

        if (attempt == 3) break;
        // For the first attempt this is 500 - 101 = 399 ms. With the 100 ms above that makes 499,
        // so nothing may start yet, and the last 1 ms completes the delay. It also shows that the
        // second report of trouble did not begin the delay again.
        fake_.advance(std::chrono::milliseconds(qint64(delays[attempt - 1] * 1000)) - 101ms);
        EXPECT_EQ(log_.count(u"[SonosProxy] ffmpeg start: "_s), attempt);
        fake_.advance(1ms);
        EXPECT_EQ(log_.count(u"[SonosProxy] ffmpeg start: "_s), attempt + 1);
    }

    // Stopping during the back-off cancels the restart.
    proxy_->stop();
    // Far more than the 1.5 s that were pending, so a restart that survived the stop would show up
    // in the log and in the upstream's requests.
    fake_.advance(10s);
    runEventLoopFor(300ms);
    EXPECT_EQ(log_.count(u"[SonosProxy] ffmpeg start: "_s), 3);
    EXPECT_EQ(upstream_->requests().count(u"GET /dying.mp3"_s), 3);
    EXPECT_TRUE(waitUntil([&] { return tempEntries().isEmpty(); }));
}

TEST_F(UpstreamReconnectTest, KeepsTheUpstreamAddressOutOfTheLog) {
    auto task = proxy_->start(upstream_->url(u"/live/user/hunter2/1.m3u8"_s).toString(), std::nullopt);
    ASSERT_TRUE(driveClock(
        fake_, [&] { return task.isReady(); }, 100ms, 200));
    ASSERT_TRUE(runTask(std::move(task)).ok());
    ASSERT_TRUE(waitUntil([&] { return log_.contains(u"[SonosProxy] reconnect (attempt 1"_s); }));
    // ffmpeg's complaint is logged, and the address it was given only with its login masked.
    EXPECT_TRUE(log_.contains(u"[SonosProxy] ffmpeg: "_s) && log_.contains(u"/live/***/***/1.m3u8)"_s))
        << log_.lines().join(u'\n').toStdString();
    // Checks the complete log, including the server's own lines, since the login could also appear
    // outside ffmpeg's complaint.
    for (const QString &line : log_.lines())
        EXPECT_FALSE(line.contains(u"hunter2"_s)) << line.toStdString();
}

namespace {

// Fake time that never runs ahead of real time, for a real helper whose output the server judges.
bool driveInRealTime(app::FakeClock &clock, const std::function<bool()> &done, int maxSteps) {
    for (int i = 0; i < maxSteps; ++i) {
        // Each step waits up to 100 ms of real time before adding 100 ms of fake time. If the
        // clock ran ahead, a healthy helper would seem to have stopped writing.
        if (waitUntil(done, 100ms)) return true;
        clock.advance(100ms);
    }
    return done();
}

char processState(qint64 pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself contain spaces or a closing one, so
    // the last one is the mark to search for. In "12 (ffmpeg) T 1" the state follows two
    // characters later. 0 means that the process is gone or the text is too short.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() ? text[close + 2] : 0;
}

} // namespace

TEST_F(UpstreamReconnectTest, AHelperThatCannotStartIsTriedAgain) {
    const QString helper = xdg_.root() + u"/bin/ffmpeg"_s; // not there yet
    // Replaces the server from SetUp with one that uses this helper path, so the address override
    // has to be set again.
    proxy_ = std::make_unique<SonosProxy>(port_, fake_, SonosProxy::Options{helper, tempDir_});
    proxy_->setLanAddressOverride(u"127.0.0.1"_s);
    auto task = proxy_->start(upstream_->url(u"/tone.mp3?burst=12"_s).toString(), std::nullopt);
    ASSERT_TRUE(driveClock(
        fake_, [&] { return task.isReady(); }, 100ms, 200));
    // The start succeeds without a running helper, because the reconnect attempts carry on in the
    // background.
    ASSERT_TRUE(runTask(std::move(task)).ok());
    EXPECT_FALSE(proxy_->hasFFmpegRun());
    EXPECT_TRUE(log_.contains(u"[SonosProxy] reconnect (attempt 1, in 0.5s) - ffmpeg is not running"_s));
    EXPECT_TRUE(log_.contains(u"[SonosProxy] reconnect (attempt 3, in 1.5s) - ffmpeg is not running"_s));
    EXPECT_GE(log_.count(u"the bundled ffmpeg helper is missing or won't start"_s), 3);

    // The helper can start again (as when descriptors are free once more): a later try starts it.
    QDir().mkpath(QFileInfo(helper).path());
    // A link to the real ffmpeg appears at the same path, so the next attempt succeeds without a
    // new start().
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(u"ffmpeg"_s), helper));
    ASSERT_TRUE(driveClock(
        fake_, [&] { return proxy_->hasFFmpegRun(); }, 500ms, 20));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(*proxy_->pcmFile()).size() >= kBytesPerSecond; }));
}

TEST_F(UpstreamReconnectTest, AFrozenHelperIsRestartedWithinTheCushionWhileOnlyACastClientListens) {
    SonosProxy::Limits limits = proxy_->limits();
    limits.healthyReset = 5s; // stand-in for a minute
    proxy_->setLimits(limits);
    proxy_->setCushionSeconds(10);
    auto task = proxy_->start(upstream_->url(u"/tone.mp3?burst=12&rate=1"_s).toString(), std::nullopt);
    ASSERT_TRUE(driveInRealTime(
        fake_, [&] { return task.isReady(); }, 200));
    ASSERT_TRUE(runTask(std::move(task)).ok());
    // A couple of seconds of healthy output, seen by the server's own checks.
    for (int second = 0; second < 2; ++second) {
        const qint64 size = QFileInfo(*proxy_->pcmFile()).size();
        // Each round waits for real growth and then lets one fake second pass, so the server's
        // check sees a larger capture and takes the helper for healthy.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(*proxy_->pcmFile()).size() > size; }));
        fake_.advance(1s);
    }
    // This client fetches a playlist and is gone. With nobody reading /stream, the stall has to be
    // noticed by the server's own checks.
    ReadingClient cast(port_, "GET /cast/playlist.m3u8 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return cast.isClosed(); }));
    ASSERT_TRUE(cast.received().startsWith("HTTP/1.1 200 OK")) << cast.received().toStdString();

    const qint64 frozen = proxy_->ffmpegProcessId();
    // A stopped process neither exits nor closes its output, so the server gets no event and can
    // tell only by the capture no longer growing.
    ASSERT_EQ(::kill(pid_t(frozen), SIGSTOP), 0);
    // The signal may take effect after kill() returns. Waiting for state T makes sure that no more
    // output arrives during the counted seconds.
    ASSERT_TRUE(waitUntil([&] { return processState(frozen) == 'T'; }));
    const QString stalled = u"[SonosProxy] reconnect (attempt 1, in 0.5s) - capture stalled for 5.0s"_s;
    int seconds = 0;
    // The bound of 10 ends the loop if the stall is never reported, and the checks below then fail
    // instead of hanging.
    while (seconds < 10 && !log_.contains(stalled)) {
        fake_.advance(1s);
        ++seconds;
    }
    // Five seconds after the last growth the server saw, which was at most a second before the freeze.
    EXPECT_GE(seconds, 5);
    EXPECT_LE(seconds, 6);
    EXPECT_TRUE(waitUntil([&] { return !processExists(frozen); })); // killed, though stopped
    // This is exactly the delay of the first attempt, so the new helper must be running right
    // after it.
    fake_.advance(500ms);
    const qint64 restarted = proxy_->ffmpegProcessId();
    EXPECT_TRUE(processExists(restarted));
    EXPECT_NE(restarted, frozen);
    // At the slowest, 6 s to notice and 0.5 s of delay make 6.5 s, which leaves 3.5 s of the 10 s
    // cushion.
    EXPECT_LE(seconds + 0.5, proxy_->cushionSeconds()); // before the speaker's cushion runs out
    EXPECT_GT(proxy_->lastUpstreamTroubleAt(), 0);

    // The new run writes the capture and the cast folder anew; the cast client gets it.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(*proxy_->pcmFile()).size() >= kBytesPerSecond; }));
    ReadingClient again(port_, "GET /cast/playlist.m3u8 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return again.isClosed(); }));
    EXPECT_TRUE(again.received().startsWith("HTTP/1.1 200 OK"));

    // Healthy output for the healthy span resets the back-off: the next trouble waits half a second again.
    EXPECT_EQ(proxy_->reconnectAttempts(), 1);
    // Up to 150 steps of 100 ms give 15 s, well over the 5 s of healthy output that the reset
    // needs.
    ASSERT_TRUE(driveInRealTime(
        fake_, [&] { return proxy_->reconnectAttempts() == 0; }, 150));
    // One stall in all: the restarted helper was never taken for a frozen one while the clock was
    // driven on.
    EXPECT_EQ(log_.count(u"capture stalled"_s), 1);
}
