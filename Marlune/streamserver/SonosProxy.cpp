#include "SonosProxy.h"

#include "FFmpegArguments.h"
#include "FFmpegSession.h"
#include "LanAddress.h"
#include "StreamProtocol.h"
#include "StreamServerLog.h"

#include "Marlune/model/APIError.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/Paths.h"
#include "Marlune/platform/RuntimeConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlune::streamserver {

using namespace std::chrono_literals;

namespace {

// Settings of marlune.conf (or MARLUNE_FFMPEG_PATH / MARLUNE_STREAM_SERVER_ADDRESS).
constexpr auto kFFmpegPathKey = "ffmpegPath";
constexpr auto kStreamServerAddressKey = "streamServerAddress";
constexpr auto kMaxConnectionsKey = "streamServerMaxConnections";
constexpr auto kMaxConnectionsPerAddressKey = "streamServerMaxConnectionsPerAddress";

constexpr auto kStaleAge = 60s;
// Capture blocks are given back in steps of this many bytes (a multiple of any file system's block).
constexpr qint64 kTrimStep = 64 * 1024;

void raiseFromSetting(int &limit, const char *key) {
    bool ok = false;
    const int configured = app::RuntimeConfig::shared().value(QLatin1String(key)).toInt(&ok);
    if (ok && configured > limit) limit = configured;
}

// Writes a file only its owner may read and write, whatever the umask (an existing one is emptied first).
bool writePrivateFile(const QString &path, QByteArrayView content, QString *error) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; ok && done < content.size();) {
        const ssize_t wrote = ::write(fd, content.data() + done, size_t(content.size() - done));
        if (wrote < 0 && errno == EINTR) continue;
        ok = wrote > 0;
        if (ok) done += wrote;
    }
    if (!ok) *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}

bool makePrivateFolder(const QString &path) {
    return QDir().mkpath(path) &&
           QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

SonosProxy::StartResult failure(SonosProxy::StartError::Kind kind, const QString &message) {
    return {{}, SonosProxy::StartError{kind, message}};
}

QString newUuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

SonosProxy::SonosProxy(quint16 port, app::Clock &clock, Options options, QObject *parent)
    : QObject(parent), port_(port), clock_(clock), ffmpegExecutable_(std::move(options.ffmpegExecutable)),
      tempDirectory_(std::move(options.tempDirectory)), limits_(options.limits) {
    if (ffmpegExecutable_.isEmpty()) {
        // A configured helper must be named by its absolute path, never looked up relative to the cwd.
        const QString configured = app::RuntimeConfig::shared().value(QLatin1String(kFFmpegPathKey));
        if (QDir::isAbsolutePath(configured)) ffmpegExecutable_ = configured;
    }
    if (ffmpegExecutable_.isEmpty())
        ffmpegExecutable_ = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (tempDirectory_.isEmpty()) tempDirectory_ = app::paths::cacheDir() + QStringLiteral("/stream-server");
    raiseFromSetting(limits_.maxConnections, kMaxConnectionsKey);
    raiseFromSetting(limits_.maxConnectionsPerAddress, kMaxConnectionsPerAddressKey);
}

SonosProxy::~SonosProxy() {
    // A closing window must not leave the helper running or anything on disk, even when the app exits
    // right after: runs still ending are ended now, and their end removes their retired cast folders.
    stop();
    for (const QPointer<FFmpegSession> &run : std::exchange(runs_, {})) {
        if (run) run->endNow();
    }
    if (instanceLock_ >= 0) ::close(instanceLock_);
}

bool SonosProxy::isListening() const {
    return listener_ && listener_->isListening();
}

qint64 SonosProxy::ffmpegProcessId() const {
    return ffmpegSession_ ? ffmpegSession_->processId() : 0;
}

double SonosProxy::nowSeconds() const {
    return double(clock_.now().toMSecsSinceEpoch()) / 1000.0;
}

QString SonosProxy::lanAddress() const {
    QString configured = lanAddressOverride_;
    if (configured.isEmpty())
        configured = app::RuntimeConfig::shared().value(QLatin1String(kStreamServerAddressKey));
    if (!configured.isEmpty()) return configured;
    if (!speakerHost_.isEmpty()) {
        if (const auto toward = localAddressToward(speakerHost_)) return *toward;
    }
    return preferredLANAddress(localIPv4Addresses());
}

bool SonosProxy::ensureTempDirectory(QString *error) const {
    // Capture and cast files are private to the user, whatever the umask.
    if (!makePrivateFolder(tempDirectory_)) {
        *error = QStringLiteral("Can't create a private folder for stream files");
        return false;
    }
    return true;
}

bool SonosProxy::takeInstanceLock() {
    if (instanceLock_ >= 0) return false;
    // The lock is on the folder itself, so it leaves nothing behind.
    instanceLock_ = ::open(QFile::encodeName(tempDirectory_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (instanceLock_ < 0) return false;
    // Alone when nobody else holds the lock; then everything of ours in the folder is left over.
    const bool alone = ::flock(instanceLock_, LOCK_EX | LOCK_NB) == 0;
    if (::flock(instanceLock_, LOCK_SH | LOCK_NB) != 0) {
        ::close(instanceLock_);
        instanceLock_ = -1;
    }
    return alone;
}

QCoro::Task<SonosProxy::StartResult> SonosProxy::start(QString m3u8URL,
                                                       std::optional<int> liveStartSegments) {
    const QPointer<SonosProxy> self(this);
    stop();
    const qint64 session = session_;
    const QString lan = lanAddress();

    const QUrl source(m3u8URL, QUrl::StrictMode);
    if (!source.isValid() || source.isRelative())
        co_return failure(StartError::Kind::BadURL, QStringLiteral("The stream address is not a valid URL."));
    if (!isAllowedUpstream(source))
        co_return failure(StartError::Kind::UnsupportedSource,
                          QStringLiteral("Only http and https stream addresses can be played on speakers."));

    sourceURL_ = source;
    liveStartSegments_ = liveStartSegments;
    reconnectAttempts_ = 0;

    QString problem;
    if (!ensureTempDirectory(&problem)) co_return failure(StartError::Kind::FileSystem, problem);
    // Taken before this session's items exist, so that no other instance's first sweep can take them.
    if (takeInstanceLock()) sweepEverything_ = true;
    const QDir temp(tempDirectory_);
    const QString name = QStringLiteral("sonos-") + newUuidText();
    const QString capture = temp.filePath(name + QStringLiteral(".pcm"));
    if (!writePrivateFile(capture, {}, &problem)) co_return failure(StartError::Kind::FileSystem, problem);
    pcmFile_ = capture;
    trimmedTo_ = 0;
    const QString input = temp.filePath(name + inputFileSuffix(source));
    if (!writePrivateFile(input, inputFileText(source), &problem))
        co_return failure(StartError::Kind::FileSystem, problem);
    inputFile_ = input;

    removeStaleTempFiles();

    const QString folder = temp.filePath(QStringLiteral("cast-") + newUuidText());
    if (!makePrivateFolder(folder))
        co_return failure(StartError::Kind::FileSystem, QStringLiteral("Can't create the cast folder"));
    hlsDir_ = folder;

    const QString base = QStringLiteral("http://") + lan + u':' + QString::number(port_);
    castStreamURL_ = base + QStringLiteral("/cast/master.m3u8");

    watch_ = CaptureWatch({limits_.healthInterval, limits_.stallLimit, 15s, limits_.healthyReset});
    watch_.reset(isHlsSource(source));
    launchFFmpeg(source, input, capture, folder);
    if (pcmSink_->isSet()) startPCMTail(capture);
    // The server watches its helper itself: clients may be only cast players, or none.
    if (limits_.healthInterval > 0ms)
        healthTimer_ =
            clock_.schedule(limits_.healthInterval, app::ClockTimer::Repeat, [this] { checkHealth(); });

    listener_ = new QTcpServer(this);
    connect(listener_, &QTcpServer::newConnection, this, &SonosProxy::acceptConnections);
    // Qt stops accepting after an error such as a full descriptor table; it is asked to go on shortly.
    connect(listener_, &QTcpServer::acceptError, listener_,
            [listener = listener_](QAbstractSocket::SocketError) {
                logLine(QStringLiteral("[SonosProxy] accepting failed: ") + listener->errorString());
                QTimer::singleShot(1s, listener, [listener] { listener->resumeAccepting(); });
            });
    if (!listener_->listen(QHostAddress::AnyIPv4, port_)) {
        const QString message = listener_->errorString();
        delete listener_;
        listener_ = nullptr;
        co_return failure(StartError::Kind::Listener, message);
    }

    co_await waitForCastPlaylist(folder);
    if (!self)
        co_return failure(StartError::Kind::Cancelled,
                          QStringLiteral("The stream server was closed while starting."));
    // A stop() or another start() during the wait ended this session: its address is gone.
    if (session_ != session)
        co_return failure(StartError::Kind::Cancelled,
                          QStringLiteral("The stream server was stopped while starting."));
    co_return StartResult{base + QStringLiteral("/stream"), std::nullopt};
}

QCoro::Task<> SonosProxy::waitForCushion(int seconds, double timeout) {
    const QPointer<SonosProxy> self(this);
    app::Clock &clock = clock_;
    const qint64 target = qint64(seconds) * kBytesPerSecond;
    const auto deadline = clock.elapsed() + std::chrono::milliseconds(qint64(timeout * 1000));
    while (clock.elapsed() < deadline) {
        if (!self) co_return;
        if (pcmFile_ && QFileInfo(*pcmFile_).size() >= target) co_return;
        co_await clock.sleepFor(100ms);
    }
}

QCoro::Task<> SonosProxy::waitForCastPlaylist(QString hlsDir) {
    const QPointer<SonosProxy> self(this);
    const qint64 session = session_;
    app::Clock &clock = clock_;
    const QString playlist = QDir(hlsDir).filePath(QStringLiteral("playlist.m3u8"));
    const auto deadline = clock.elapsed() + 10s;
    // Waiting ends early once the session it is for has ended.
    while (self && session_ == session && clock.elapsed() < deadline) {
        QFile file(playlist);
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll());
            if (text.contains(u"#EXTINF")) {
                logLine(QStringLiteral("[SonosProxy] HLS playlist ready:\n") + text);
                co_return;
            }
        }
        co_await clock.sleepFor(100ms);
    }
}

void SonosProxy::stop() {
    ++session_;
    healthTimer_.reset();
    if (reconnectToken_) {
        *reconnectToken_ = true;
        reconnectToken_.reset();
    }
    if (pcmTailTask_) {
        pcmTailTask_->cancel();
        endedTaps_.push_back(std::move(pcmTailTask_));
    }
    std::erase_if(endedTaps_, [](const auto &tap) { return tap->isFinished(); });

    // A run that already ended no longer writes into the cast folder, so the folder can go now.
    const bool runStillEnding = ffmpegSession_ && ffmpegSession_->isRunning();
    if (ffmpegSession_) ffmpegSession_->cancel();
    ffmpegSession_ = nullptr;

    for (const StreamEntry &stream : std::exchange(streamSockets_, {}))
        abortConnection(stream.socket);
    if (listener_) {
        listener_->close();
        listener_->deleteLater();
        listener_ = nullptr;
    }
    sourceURL_.reset();
    if (pcmFile_) {
        QFile::remove(*pcmFile_);
        pcmFile_.reset();
    }
    if (inputFile_) {
        QFile::remove(*inputFile_);
        inputFile_.reset();
    }
    if (hlsDir_) {
        const QString folder = *hlsDir_;
        hlsDir_.reset();
        if (!runStillEnding) QDir(folder).removeRecursively();
    }
    castStreamURL_.reset();
}

void SonosProxy::removeStaleTempFiles() {
    const QDir temp(tempDirectory_);
    if (!temp.exists()) return;
    const bool everything = std::exchange(sweepEverything_, false);
    // File times come from the file system's clock, not the app's.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-kStaleAge.count());
    const QFileInfoList entries =
        temp.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const bool ours = name.startsWith(u"cast-") ||
                          (name.startsWith(u"sonos-") && (name.endsWith(u".pcm") || name.endsWith(u".m3u8") ||
                                                          name.endsWith(u".ffconcat")));
        if (!ours) continue;
        const QString path = entry.absoluteFilePath();
        if (path == pcmFile_ || path == hlsDir_ || path == inputFile_) continue;
        const QDateTime modified = entry.fileTime(QFileDevice::FileModificationTime);
        if (!everything && modified.isValid() && modified >= cutoff) continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

void SonosProxy::launchFFmpeg(const QUrl &source, const QString &inputFile, const QString &pcmFile,
                              const QString &hlsDir) {
    const QStringList arguments = ffmpegArguments(source, inputFile, pcmFile, hlsDir, liveStartSegments_);
    logLine(QStringLiteral("[SonosProxy] ffmpeg start: ") + arguments.join(u' ') +
            QStringLiteral(" (input ") + app::redactURL(QString::fromUtf8(source.toEncoded())) + u')');
    const QPointer<SonosProxy> server(this);
    FFmpegSession *session =
        FFmpegSession::launch(ffmpegExecutable_, arguments, [server, hlsDir](int status, bool cancelled) {
            ffmpegEnded(status, cancelled, server, hlsDir);
        });
    if (!session)
        logLine(QStringLiteral(
            "[SonosProxy] the bundled ffmpeg helper is missing or won't start: nothing to transcode with"));
    ffmpegSession_ = session;
    std::erase_if(runs_, [](const QPointer<FFmpegSession> &run) { return !run; });
    if (session) runs_.emplace_back(session);
    watch_.runStarted(clock_.elapsed(), QFileInfo(pcmFile).size());
}

void SonosProxy::ffmpegEnded(int status, bool cancelled, QPointer<SonosProxy> server, const QString &hlsDir) {
    logLine(QStringLiteral("[SonosProxy] ffmpeg ended (rc=%1 cancelled=%2)")
                .arg(status)
                .arg(cancelled ? QStringLiteral("true") : QStringLiteral("false")));
    const std::optional<QString> current = server ? server->hlsDir_ : std::nullopt;
    if (current != hlsDir) {
        logLine(QStringLiteral("[SonosProxy] removing retired cast dir ") + QFileInfo(hlsDir).fileName());
        QDir(hlsDir).removeRecursively();
    }
    if (!cancelled && server)
        server->scheduleUpstreamReconnect(QStringLiteral("ffmpeg exited rc=") + QString::number(status));
}

void SonosProxy::scheduleUpstreamReconnect(const QString &reason) {
    lastUpstreamTroubleAt_ = nowSeconds();
    if (isReconnectPending()) return;
    if (!sourceURL_ || !inputFile_ || !pcmFile_ || !hlsDir_) return;
    const qint64 attempt = ++reconnectAttempts_;
    const double delay = reconnectDelaySeconds(attempt);
    logLine(QStringLiteral("[SonosProxy] reconnect (attempt %1, in %2s) - %3")
                .arg(attempt)
                .arg(QString::number(delay, 'f', 1), reason));
    reconnectToken_ = std::make_shared<bool>(false);
    reconnectAfter(delay, reconnectToken_, *sourceURL_, *inputFile_, *pcmFile_, *hlsDir_);
}

QCoro::Task<> SonosProxy::reconnectAfter(double delay, std::shared_ptr<bool> cancelled, QUrl source,
                                         QString inputFile, QString pcmFile, QString hlsDir) {
    const QPointer<SonosProxy> self(this);
    co_await clock_.sleepFor(std::chrono::milliseconds(qint64(delay * 1000)));
    if (*cancelled || !self) co_return;
    if (ffmpegSession_) ffmpegSession_->cancel();
    launchFFmpeg(source, inputFile, pcmFile, hlsDir);
    reconnectToken_.reset();
}

void SonosProxy::checkHealth() {
    if (!sourceURL_ || !pcmFile_) return;
    const qint64 size = trimCapture();
    if (isReconnectPending()) return;
    // A run that could not start, including a restart that failed, is tried again with the back-off.
    if (!ffmpegSession_) {
        scheduleUpstreamReconnect(QStringLiteral("ffmpeg is not running"));
        return;
    }
    const auto now = clock_.elapsed();
    if (watch_.sample(now, size) == CaptureWatch::Verdict::Stalled) {
        // A frozen helper would ignore a polite request to end, and nothing it holds is worth flushing.
        ffmpegSession_->kill();
        const double quiet = double(watch_.quietFor(now).count()) / 1000.0;
        scheduleUpstreamReconnect(
            QStringLiteral("capture stalled for %1s").arg(QString::number(quiet, 'f', 1)));
        return;
    }
    if (reconnectAttempts_ > 0 && watch_.isHealthy(now)) reconnectAttempts_ = 0;
}

qint64 SonosProxy::trimCapture() {
    const QByteArray path = QFile::encodeName(*pcmFile_);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) return -1;
    const qint64 size = info.st_size;
    if (size < trimmedTo_) trimmedTo_ = 0; // a restarted run wrote the capture anew
    const qint64 target = (size - limits_.captureKeepBytes) / kTrimStep * kTrimStep;
    if (target <= trimmedTo_) return size;
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return size;
    // Punching out the old audio frees its blocks while every offset, and so every reader, stays valid.
    qint64 result = size;
    if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, trimmedTo_, target - trimmedTo_) == 0) {
        trimmedTo_ = target;
    } else if (errno == EOPNOTSUPP || errno == ENOSYS) {
        // No holes on this file system: the capture starts afresh, and readers follow it there as they do
        // after a restart of the helper (ffmpeg appends, so its next write lands at the new start).
        logLine(QStringLiteral("[SonosProxy] capture reached its size limit and starts afresh"));
        if (::ftruncate(fd, 0) == 0) result = 0;
    }
    ::close(fd);
    return result;
}

void SonosProxy::startPCMTail(const QString &pcmFile) {
    pcmTailTask_ = std::make_unique<PCMTap>(pcmFile, std::weak_ptr<PCMSink>(pcmSink_));
}

} // namespace marlune::streamserver

#include "moc_SonosProxy.cpp"
