// The local stream server: for one upstream channel at a time it runs ffmpeg into a growing PCM capture
// file and an HLS folder, streams the capture to speakers as an endless WAV at "/stream" and serves the
// HLS ladder under "/cast/". Lives on the main thread; sockets and ffmpeg callbacks arrive there too.
#pragma once

#include "PCMTap.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace marlune::app {
class Clock;
}

namespace marlune::streamserver {

class FFmpegSession;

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

    // Where the helper and the temporary items live; empty values take the defaults (ffmpeg on the PATH,
    // a private folder under the user's cache folder).
    struct Options {
        QString ffmpegExecutable;
        QString tempDirectory;
    };

    explicit SonosProxy(quint16 port, app::Clock &clock, Options options = {}, QObject *parent = nullptr);
    ~SonosProxy() override;

    // Ends any running session, then starts one on `m3u8URL` (any http or https stream address). A failure
    // after the source was accepted leaves what was set up until the caller's stop().
    QCoro::Task<StartResult> start(QString m3u8URL, std::optional<int> liveStartSegments);
    // Returns once the capture holds `seconds` of audio, or after `timeout` seconds.
    QCoro::Task<> waitForCushion(int seconds, double timeout);
    // Ends the running session and its open streams; harmless when idle.
    void stop();

    // Removes capture files and HLS folders of earlier sessions last touched over a minute ago.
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
    std::optional<QString> hlsDir() const { return hlsDir_; }
    std::optional<QString> castStreamURL() const { return castStreamURL_; }
    bool isListening() const;
    bool hasFFmpegRun() const { return !ffmpegSession_.isNull(); }
    qint64 ffmpegProcessId() const;
    QString tempDirectory() const { return tempDirectory_; }

    // Called on the main thread when a speaker stopped reading its stream.
    void setOnStreamWedged(std::function<void()> handler) { onStreamWedged_ = std::move(handler); }
    // Receives the decoded capture from a background thread; a tap starts with each start() made while set.
    void setOnPCMSample(PCMSampleHandler handler) { pcmSink_->set(std::move(handler)); }

    // The speaker the session is for: the LAN address is the local end of the route toward it.
    void setSpeakerHost(const QString &host) { speakerHost_ = host; }
    // A configured LAN address wins over any lookup.
    void setLanAddressOverride(const QString &address) { lanAddressOverride_ = address; }
    // How long a new connection may stay without sending its request before it is dropped.
    static constexpr std::chrono::milliseconds kRequestTimeout{10000};
    void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }
    QString lanAddress() const;

private:
    struct WriteState {
        double lastAdvance = 0;
        bool connClosed = false;
    };

    void launchFFmpeg(const QUrl &source, const QString &pcmFile, const QString &hlsDir);
    static void ffmpegEnded(int status, bool cancelled, QPointer<SonosProxy> server, const QString &hlsDir);
    void startPCMTail(const QString &pcmFile);
    QCoro::Task<> waitForCastPlaylist(QString hlsDir);
    void acceptConnections();
    void handleRequest(const QByteArray &bytes, QTcpSocket *socket);
    QCoro::Task<> serveCastFile(QString name, QPointer<QTcpSocket> socket);
    QCoro::Task<> streamPCM(QPointer<QTcpSocket> socket, bool fromSpeaker);
    QCoro::Task<> watchWrites(std::shared_ptr<WriteState> state, std::shared_ptr<bool> cancelled,
                              QPointer<QTcpSocket> socket);
    QCoro::Task<> reconnectAfter(double delay, std::shared_ptr<bool> cancelled, QUrl source, QString pcmFile,
                                 QString hlsDir);
    double nowSeconds() const;
    bool ensureTempDirectory(QString *error) const;

    // Sends one block and returns once the socket has handed all of it to the network (or is gone).
    static QCoro::Task<> writeData(QByteArray data, QPointer<QTcpSocket> socket);
    static void closeConnection(QTcpSocket *socket);
    static void abortConnection(QTcpSocket *socket);

    quint16 port_;
    app::Clock &clock_;
    QString ffmpegExecutable_;
    QString tempDirectory_;
    QString speakerHost_;
    QString lanAddressOverride_;

    QTcpServer *listener_ = nullptr;
    QPointer<FFmpegSession> ffmpegSession_;
    std::optional<QString> pcmFile_;
    std::optional<QString> hlsDir_;
    std::optional<QString> castStreamURL_;
    std::optional<QUrl> sourceURL_;
    std::optional<int> liveStartSegments_;
    std::shared_ptr<bool> reconnectToken_; // set while a reconnect waits; true once cancelled
    qint64 reconnectAttempts_ = 0;
    qint64 session_ = 0;
    std::chrono::milliseconds requestTimeout_ = kRequestTimeout;
    std::vector<QPointer<QTcpSocket>> streamSockets_; // open speaker and player streams
    std::function<void()> onStreamWedged_;
    double lastUpstreamTroubleAt_ = 0;
    int cushionSeconds_ = 10;
    std::shared_ptr<PCMSink> pcmSink_ = std::make_shared<PCMSink>();
    std::unique_ptr<PCMTap> pcmTailTask_;
    std::vector<std::unique_ptr<PCMTap>> endedTaps_; // cancelled, joined once finished
};

} // namespace marlune::streamserver
