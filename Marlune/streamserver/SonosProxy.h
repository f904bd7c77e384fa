// The local stream server: for one upstream channel at a time it runs ffmpeg into a growing PCM capture
// file and an HLS folder, streams the capture to speakers as an endless WAV at "/stream" and serves the
// HLS ladder under "/cast/". Lives on the main thread; sockets and ffmpeg callbacks arrive there too.
#pragma once

#include "CaptureWatch.h"
#include "PCMTap.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QHostAddress;
class QTcpServer;
class QTcpSocket;

namespace marlune::app {
class Clock;
class ClockTimer;
} // namespace marlune::app

namespace marlune::streamserver {

class FFmpegSession;
struct HttpRequest;

// What any host on the network may cost the app, and how the helper and the disk are watched.
struct StreamServerLimits {
    int maxConnections = 64;                          // open connections in all; more are closed at once
    int maxConnectionsPerAddress = 8;                 // open connections from one client address
    std::chrono::milliseconds requestTimeout{10000};  // to send a whole request head
    std::chrono::milliseconds streamIdleLimit{30000}; // a stream client that took nothing this long is closed
    // A stream client the server had to wait on that took less than this over a whole window is closed:
    // a slow reader must not keep its connection, and with it a place a speaker may need, for good.
    qint64 minStreamBytesPerSecond = 8192;
    std::chrono::milliseconds minStreamRateWindow{60000};
    std::chrono::milliseconds stallLimit{5000};     // a capture that stops growing this long restarts ffmpeg
    std::chrono::milliseconds healthyReset{60000};  // healthy output this long resets the restart back-off
    std::chrono::milliseconds healthInterval{1000}; // how often the helper and the disk use are checked;
                                                    // zero: never (for tests that write the capture)
    qint64 captureKeepBytes = 3600 * 176400;        // the newest hour of audio stays on disk
};

// Where the helper and the temporary items live; empty values take the defaults (ffmpeg on the PATH,
// a private folder under the user's cache folder). The settings streamServerMaxConnections and
// streamServerMaxConnectionsPerAddress may raise the connection limits.
struct StreamServerOptions {
    QString ffmpegExecutable;
    QString tempDirectory;
    StreamServerLimits limits{};
};

class SonosProxy : public QObject {
    Q_OBJECT
public:
    struct StartError {
        enum class Kind {
            BadURL,            // the text is not a URL
            UnsupportedSource, // not an http or https address
            FileSystem,        // the capture file or the HLS folder could not be made
            Listener,          // the port could not be opened
            Cancelled,         // the server was destroyed or stopped while it started
        };
        Kind kind;
        QString message;
    };
    struct StartResult {
        QString streamURL; // "http://<LAN address>:<port>/stream" on success
        std::optional<StartError> error;
        bool ok() const { return !error; }
    };

    using Limits = StreamServerLimits;

    using Options = StreamServerOptions;

    explicit SonosProxy(quint16 port, app::Clock &clock, Options options = {}, QObject *parent = nullptr);
    ~SonosProxy() override;

    // Ends any running session, then starts one on `m3u8URL` (any http or https stream address). A failure
    // after the source was accepted leaves what was set up until the caller's stop().
    QCoro::Task<StartResult> start(QString m3u8URL, std::optional<int> liveStartSegments);
    // Returns once the capture holds `seconds` of audio, or after `timeout` seconds.
    QCoro::Task<> waitForCushion(int seconds, double timeout);
    // Ends the running session and its open streams; harmless when idle. Once it returns, the PCM subscriber
    // is not running for the ended session and is not called for it again.
    void stop();

    // Removes capture files and HLS folders of earlier sessions last touched over a minute ago; at the first
    // start, when no other instance uses the folder, every one of them (left over by an earlier run).
    void removeStaleTempFiles();
    // Notes upstream trouble and restarts ffmpeg after a growing delay (one restart pending at a time).
    void scheduleUpstreamReconnect(const QString &reason);

    quint16 port() const { return port_; }
    qint64 session() const { return session_; }
    int cushionSeconds() const { return cushionSeconds_; }
    void setCushionSeconds(int seconds) { cushionSeconds_ = seconds; }
    // Seconds since 1970 of the latest upstream trouble; 0 before any.
    double lastUpstreamTroubleAt() const { return lastUpstreamTroubleAt_; }
    qint64 reconnectAttempts() const { return reconnectAttempts_; }
    bool isReconnectPending() const { return reconnectToken_ && !*reconnectToken_; }
    std::optional<int> liveStartSegments() const { return liveStartSegments_; }
    std::optional<QUrl> sourceURL() const { return sourceURL_; }
    std::optional<QString> pcmFile() const { return pcmFile_; }
    // The owner-only file that names the source to ffmpeg, while a session runs.
    std::optional<QString> inputFile() const { return inputFile_; }
    std::optional<QString> hlsDir() const { return hlsDir_; }
    std::optional<QString> castStreamURL() const { return castStreamURL_; }
    bool isListening() const;
    bool hasFFmpegRun() const { return !ffmpegSession_.isNull(); }
    qint64 ffmpegProcessId() const;
    QString tempDirectory() const { return tempDirectory_; }

    // Called on the main thread with the speaker's address when a speaker stopped reading its stream.
    void setOnStreamWedged(std::function<void(const QString &peer)> handler) {
        onStreamWedged_ = std::move(handler);
    }
    // Receives the decoded capture from a background thread; a tap starts with each start() made while set.
    // Once this returns, the subscriber it replaced is not running and is not called again, so what it uses
    // may go. The subscriber must not wait for the main thread, which may be waiting for it.
    void setOnPCMSample(PCMSampleHandler handler) { pcmSink_->set(std::move(handler)); }

    // The speaker the session is for: the LAN address is the local end of the route toward it.
    void setSpeakerHost(const QString &host) { speakerHost_ = host; }
    // The other rooms of the playing group. Connections from the group's hosts (the speaker host among
    // them) are always admitted, and only their streams speak for the speaker.
    void setGroupHosts(const QStringList &hosts) { groupHosts_ = hosts; }
    bool isGroupHost(const QHostAddress &address) const;
    // A configured LAN address wins over any lookup.
    void setLanAddressOverride(const QString &address) { lanAddressOverride_ = address; }
    // How long a new connection may take to send its whole request head before it is dropped.
    static constexpr std::chrono::milliseconds kRequestTimeout{10000};
    void setRequestTimeout(std::chrono::milliseconds timeout) { limits_.requestTimeout = timeout; }
    // Takes effect for connections accepted and sessions started afterwards.
    void setLimits(const Limits &limits) { limits_ = limits; }
    const Limits &limits() const { return limits_; }
    QString lanAddress() const;

    // Connections open now (reading their request, answered or streaming), in all and from one address.
    int openConnections() const { return connections_->total; }
    int openConnectionsFrom(const QHostAddress &address) const;

private:
    struct WriteState {
        double lastAdvance = 0;
        bool connClosed = false;
        bool writing = false; // the pump waits for the client to take a block
        qint64 delivered = 0; // bytes handed to the kernel for the client
    };
    struct StreamEntry {
        QPointer<QTcpSocket> socket;
        bool fromGroup = false;
    };

    void launchFFmpeg(const QUrl &source, const QString &inputFile, const QString &pcmFile,
                      const QString &hlsDir);
    static void ffmpegEnded(int status, bool cancelled, QPointer<SonosProxy> server, const QString &hlsDir);
    void startPCMTail(const QString &pcmFile);
    QCoro::Task<> waitForCastPlaylist(QString hlsDir);
    // Open connections in all and per client address. Shared with the sockets' destroyed handlers, which
    // may run after the server is gone.
    struct ConnectionCounts {
        int total = 0;
        std::map<quint32, int> perAddress;
        // With `always`, the connection is counted whatever the limits say.
        bool admit(quint32 address, const Limits &limits, bool always);
        void release(quint32 address);
    };

    void acceptConnections();
    void noteRefusedConnection(const QHostAddress &address);
    void closeOldestStrangerStream();
    void readRequest(QTcpSocket *socket);
    void route(const HttpRequest &request, QTcpSocket *socket);
    void refuse(int status, const QString &what, QTcpSocket *socket);
    QCoro::Task<> serveCastFile(QString name, QPointer<QTcpSocket> socket, bool headOnly);
    QCoro::Task<> streamPCM(QPointer<QTcpSocket> socket, bool fromSpeaker, bool fromGroup, QString peer);
    QCoro::Task<> watchWrites(std::shared_ptr<WriteState> state, std::shared_ptr<bool> cancelled,
                              QPointer<QTcpSocket> socket, bool fromSpeaker, QString peer);
    void checkHealth();
    qint64 trimCapture();
    bool takeInstanceLock();
    QCoro::Task<> reconnectAfter(double delay, std::shared_ptr<bool> cancelled, QUrl source,
                                 QString inputFile, QString pcmFile, QString hlsDir);
    double nowSeconds() const;
    bool ensureTempDirectory(QString *error) const;

    // Sends one block and returns once the socket has handed all of it to the network (or is gone).
    static QCoro::Task<> writeData(QByteArray data, QPointer<QTcpSocket> socket);
    static QCoro::Task<> replyAndClose(QByteArray reply, QPointer<QTcpSocket> socket);
    static void closeConnection(QTcpSocket *socket);
    static void abortConnection(QTcpSocket *socket);

    quint16 port_;
    app::Clock &clock_;
    QString ffmpegExecutable_;
    QString tempDirectory_;
    QString speakerHost_;
    QStringList groupHosts_;
    QString lanAddressOverride_;

    QTcpServer *listener_ = nullptr;
    QPointer<FFmpegSession> ffmpegSession_;
    std::optional<QString> pcmFile_;
    std::optional<QString> inputFile_;
    std::optional<QString> hlsDir_;
    std::optional<QString> castStreamURL_;
    std::optional<QUrl> sourceURL_;
    std::optional<int> liveStartSegments_;
    std::shared_ptr<bool> reconnectToken_; // set while a reconnect waits; true once cancelled
    qint64 reconnectAttempts_ = 0;
    qint64 session_ = 0;
    Limits limits_;
    std::shared_ptr<ConnectionCounts> connections_ = std::make_shared<ConnectionCounts>();
    std::optional<std::chrono::milliseconds> lastRefusalLogAt_;
    std::vector<StreamEntry> streamSockets_;    // open speaker and player streams, oldest first
    std::vector<QPointer<FFmpegSession>> runs_; // every helper run that may still be going
    std::unique_ptr<app::ClockTimer> healthTimer_;
    CaptureWatch watch_;
    qint64 trimmedTo_ = 0;         // the capture holds no blocks before this offset
    int instanceLock_ = -1;        // shared lock on the temporary folder while this server exists
    bool sweepEverything_ = false; // the next sweep is the first one and no other instance is running
    std::function<void(const QString &peer)> onStreamWedged_;
    double lastUpstreamTroubleAt_ = 0;
    int cushionSeconds_ = 10;
    std::shared_ptr<PCMSink> pcmSink_ = std::make_shared<PCMSink>();
    std::unique_ptr<PCMTap> pcmTailTask_;
    std::vector<std::unique_ptr<PCMTap>> endedTaps_; // cancelled, joined once finished
};

} // namespace marlune::streamserver
