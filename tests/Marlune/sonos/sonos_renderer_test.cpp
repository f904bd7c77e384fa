// A second, real UPnP renderer: gmediarender (GStreamer writing what it plays to a file) behind a proxy
// that puts its control paths where a speaker's are. It really plays the stream server's WAV stream; it
// has no topology and no group volume, which exercises those failure paths and their texts.
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/sonos/SonosManager.h"
#include "Marlune/sonos/SonosStreamServer.h"
#include "Marlune/streamserver/SonosProxy.h"
#include "Marlune/streamserver/StreamProtocol.h"

#include "PrivateNetwork.h"
#include "ScriptServer.h"
#include "SonosTestDoubles.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <signal.h>
#include <sys/prctl.h>

using namespace marlune;
using namespace marlune::sonos;
using namespace marlune::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Streams a tone to a renderer process and then measures the audio which that process wrote to
// disk. SetUp starts a control proxy, an upstream and the renderer, waits for all three, and then
// builds the settings, the stream server and the manager. The tests drive the manager and also ask
// the renderer for its transport state, so a session the manager reports as playing is checked at
// the other end too. The raw output file connects the renderer's pipeline with the frequency
// check.
constexpr int kRendererPort = 49494;
const QString kRendererHost = u"127.0.0.7"_s; // where the proxy takes the speaker's place

// Frequency of the left channel of interleaved s16le stereo at 44100 Hz, from its rising zero crossings.
double toneFrequency(const QByteArray &pcm) {
    // A frame is four bytes, two 16-bit samples, so stepping by four reads the left channel alone.
    // The division drops an incomplete last frame.
    const qsizetype frames = pcm.size() / 4;
    int crossings = 0;
    qint16 previous = 0;
    for (qsizetype i = 0; i < frames; ++i) {
        const qint16 sample = qFromLittleEndian<qint16>(pcm.constData() + i * 4);
        // Counting one direction gives one crossing per period: 440 Hz over two seconds is about
        // 880 crossings in 88200 frames, and 880 * 44100 / 88200 = 440. A sample of exactly 0 ends
        // the negative half, so -3, 0, 5 counts once.
        if (i > 0 && previous < 0 && sample >= 0) ++crossings;
        previous = sample;
    }
    return frames > 0 ? crossings * 44100.0 / double(frames) : 0;
}

class RendererTest : public ::testing::Test {
protected:
    // A skip or failure here returns early and leaves the later pointers null. TearDown still runs
    // and has to cope with that.
    void SetUp() override {
        SKIP_WITHOUT_PRIVATE_NETWORK();
        // The renderer's UPnP library will not serve on a loopback interface.
        if (!privateNetwork().hasLan)
            GTEST_SKIP() << "no second link in the private network for the renderer";
        if (QStandardPaths::findExecutable(u"gmediarender"_s).isEmpty())
            FAIL() << "gmediarender is not installed";
        output_ = folder_.filePath(u"played.raw"_s);
        // The fixtures start beside the renderer.
        proxy_ = std::make_unique<ScriptServer>(
            QStringLiteral(MARLUNE_RENDERER_PROXY),
            QStringList{u"--host"_s, kRendererHost, u"--port"_s, u"1400"_s, u"--target"_s,
                        u"http://"_s + kLanAddress + u':' + QString::number(kRendererPort)});
        // Nothing waits for this process yet; ready() does so further down, once the renderer is
        // up.
        proxy_->launch();
        upstream_ = std::make_unique<ScriptServer>(QStringLiteral(MARLUNE_UPSTREAM_FIXTURE),
                                                   QStringList{u"--work"_s, dirs_.root() + u"/upstream"_s});
        upstream_->launch();
        // With both channels merged, the readiness text is found whichever one the renderer writes
        // it to.
        renderer_.setProcessChannelMode(QProcess::MergedChannels);
        // This runs in the child before the renderer's program is loaded. The kernel then kills
        // the renderer when its parent dies, so an aborted test leaves no process holding the
        // port.
        renderer_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // One plugin registry for every run, instead of a scan per test.
        environment.insert(u"GST_REGISTRY"_s, QDir::tempPath() + u"/marlune-test-gst-registry.bin"_s);
        renderer_.setProcessEnvironment(environment);
        // The pipeline converts whatever arrives to stereo s16le at 44100 Hz without a file
        // header. toneFrequency depends on exactly this layout.
        renderer_.start(u"gmediarender"_s,
                        {u"--interface-name"_s, u"lan0"_s, u"--port"_s, QString::number(kRendererPort),
                         u"--friendly-name"_s, u"Renderer"_s, u"--logfile"_s, u"stdout"_s,
                         u"--gstout-audiopipe"_s,
                         u"audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=2,rate=44100 ! "
                         "filesink location="_s +
                             output_});
        ASSERT_TRUE(renderer_.waitForStarted(10000));
        QByteArray said;
        ASSERT_TRUE(waitUntil(
            [&] {
                // The output is collected because the text may arrive split over several reads.
                said += renderer_.readAll();
                // An exit of the renderer ends the wait as well, so a failed start is reported at
                // once with its last output and not after the full minute.
                return said.contains("Ready for rendering") || renderer_.state() != QProcess::Running;
            },
            60s));
        ASSERT_TRUE(said.contains("Ready for rendering")) << said.right(600).toStdString();

        ASSERT_TRUE(proxy_->ready());
        ASSERT_TRUE(upstream_->ready());

        defaults_ = std::make_unique<app::KeyValueFile>(dirs_.configHome() + u"/settings.json"_s);
        disconnects_ = std::make_unique<app::DisconnectLog>(*defaults_, app::Clock::system());
        stream_ = std::make_unique<streamserver::SonosProxy>(
            8765, app::Clock::system(),
            streamserver::SonosProxy::Options{{}, dirs_.cacheHome() + u"/stream-server"_s});
        server_ = std::make_unique<SonosProxyServer>(*stream_);
        manager_ = std::make_unique<SonosManager>(SonosManager::Dependencies{
            *server_, http_, app::Clock::system(), *defaults_, *disconnects_, browser_});
    }

    void TearDown() override {
        // The pointer is null if SetUp stopped early. Otherwise the manager goes first, while the
        // stream server it works through still exists.
        if (stream_) {
            manager_.reset();
            const qint64 ffmpeg = stream_->ffmpegProcessId();
            stream_->stop();
            // Signal 0 sends nothing and only tests whether the process exists. The check for
            // ffmpeg <= 0 comes first because kill() takes zero and negative ids as process
            // groups.
            waitUntil([&] { return ffmpeg <= 0 || ::kill(pid_t(ffmpeg), 0) != 0; }, 10s);
        }
        renderer_.kill();
        renderer_.waitForFinished(5000);
    }

    app::Channel tone() const {
        return app::Channel{
            u"mrl-1"_s, u"Tone FM"_s, {}, u"Music"_s, upstream_->url(u"/tone.mp3"_s).toString()};
    }

    // The address is the proxy's, not the renderer's own. Without a uuid this is a bare device for
    // play(); with one it can be passed as a room of a household.
    SonosDevice renderer(std::optional<QString> uuid = std::nullopt) const {
        return SonosDevice{u"Renderer"_s, u"Renderer"_s, kRendererHost, std::nullopt, 1400, uuid, {}};
    }

    // The state comes from the renderer over SOAP, not from the manager's own record. A reply
    // without a state gives a text that matches no expectation.
    QString transportState() {
        const TransportStatusResult status = runTask(manager_->soap().transportStatus(renderer()));
        return status.status.state.value_or(u"<none>"_s);
    }

    // Members are destroyed from the bottom up, so the manager goes before the server, stream,
    // settings and HTTP client it was given. Keep that order when adding one.
    QTemporaryDir folder_;
    TempXdgDirs dirs_;
    QString output_;
    QProcess renderer_;
    std::unique_ptr<ScriptServer> proxy_;
    std::unique_ptr<ScriptServer> upstream_;
    app::HttpClient http_;
    FakeServiceBrowser browser_;
    std::unique_ptr<app::KeyValueFile> defaults_;
    std::unique_ptr<app::DisconnectLog> disconnects_;
    std::unique_ptr<streamserver::SonosProxy> stream_;
    std::unique_ptr<SonosProxyServer> server_;
    std::unique_ptr<SonosManager> manager_;
    SonosLog log_;
};

TEST_F(RendererTest, TheRendererPlaysTheWavStreamAndTakesItsVolume) {
    runTask(manager_->play(tone(), renderer()));
    ASSERT_TRUE(manager_->errorText().isEmpty()) << manager_->errorText().toStdString();
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);

    // Two seconds of what it played: the channel's 440 Hz tone.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(output_).size() > 3 * streamserver::kBytesPerSecond; }, 60s))
        << "the renderer wrote " << QFileInfo(output_).size() << " bytes";
    QFile played(output_);
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    // Waiting for more than three seconds of audio and taking the last two keeps the start of
    // playback out of the measurement.
    const QByteArray audio = played.readAll().right(2 * streamserver::kBytesPerSecond);
    // Five hertz either way is about ten crossings in two seconds, which leaves room for a cut
    // period at the ends.
    EXPECT_NEAR(toneFrequency(audio), 440.0, 5.0);
    EXPECT_EQ(transportState(), u"PLAYING"_s);
    EXPECT_TRUE(log_.contains(u"[SonosProxy] incoming GET /stream (sonos=false)"_s));

    runTask(manager_->setVolume(37));
    // The volume is fetched again before the comparison, so the test does not rest on what
    // setVolume alone left in the manager.
    runTask(manager_->fetchVolume(renderer()));
    EXPECT_EQ(manager_->volume(), 37.0);

    runTask(manager_->stop());
    EXPECT_TRUE(manager_->errorText().isEmpty()) << manager_->errorText().toStdString();
    EXPECT_EQ(transportState(), u"STOPPED"_s);
}

TEST_F(RendererTest, ARendererWithoutTopologyOrGroupVolumeFailsWithTheirTexts) {
    // Picked as a room of a household: it cannot tell its topology.
    runTask(manager_->playOnRooms(tone(), {renderer(u"uuid:renderer"_s)}));
    EXPECT_EQ(manager_->errorText(),
              u"Sonos: Couldn't reach Renderer. Make sure it's on and on this Wi-Fi."_s);
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle);
    // The failed attempt must also leave the renderer stopped, not playing a stream that the
    // manager has given up.
    EXPECT_EQ(transportState(), u"STOPPED"_s);

    // Playback already failed at the topology, so the group volume request is sent through the
    // SOAP client directly.
    const SoapText snapshot =
        runTask(manager_->soap().groupRendering(u"SnapshotGroupVolume"_s, soap::kInstance, renderer()));
    ASSERT_TRUE(snapshot.error.has_value());
    EXPECT_EQ(snapshot.error->description, u"SnapshotGroupVolume failed"_s);
    EXPECT_EQ(snapshot.error->domain, SonosError::Domain::Sonos);
}

} // namespace
