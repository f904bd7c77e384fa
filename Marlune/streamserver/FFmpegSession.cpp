#include "FFmpegSession.h"

#include "FFmpegArguments.h"
#include "StreamServerLog.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlune::streamserver {

namespace {
// ffmpeg flushes its outputs on SIGTERM; one that is stuck gets SIGKILL after this.
constexpr int kKillGraceMs = 5000;
} // namespace

FFmpegSession::FFmpegSession(ExitHandler onExit) : onExit_(std::move(onExit)) {}

FFmpegSession::~FFmpegSession() {
    if (process_.state() != QProcess::NotRunning) {
        process_.disconnect(this);
        process_.kill();
        process_.waitForFinished(1000);
    }
}

FFmpegSession *FFmpegSession::launch(const QString &executable, QStringList arguments, ExitHandler onExit) {
    const QFileInfo info(executable);
    if (executable.isEmpty() || !info.isFile() || !info.isExecutable()) return nullptr;

    auto *session = new FFmpegSession(std::move(onExit));
    QProcess &process = session->process_;
    process.setProgram(info.absoluteFilePath());

    const qsizetype capture = capturePathIndex(arguments);
    if (capture >= 0) {
        const QString capturePath = arguments[capture];
        arguments[capture] = QStringLiteral("pipe:1");
        // Owner-only whatever the umask; an existing capture is emptied.
        const int fd = ::open(QFile::encodeName(capturePath).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::fchmod(fd, 0600) != 0) {
            if (fd >= 0) ::close(fd);
            delete session;
            return nullptr;
        }
        ::close(fd);
        // The kernel writes the audio into the file: it never passes through this process.
        process.setStandardOutputFile(capturePath, QIODevice::Append);
    } else {
        process.setStandardOutputFile(QProcess::nullDevice());
    }
    process.setArguments(QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner")} + arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The helper must not outlive the program, even when the program is killed; the playlist and segments
    // it writes are private to the user.
    process.setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::umask(077);
    });

    QObject::connect(&process, &QProcess::readyReadStandardError, session, &FFmpegSession::logErrorOutput);
    QObject::connect(&process, &QProcess::finished, session, &FFmpegSession::finished);

    process.start();
    if (!process.waitForStarted(5000)) {
        logLine(QStringLiteral("[SonosProxy] ffmpeg helper failed to start: ") + process.errorString());
        process.disconnect(session);
        delete session;
        return nullptr;
    }
    return session;
}

void FFmpegSession::cancel() {
    cancelled_ = true;
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    QTimer::singleShot(kKillGraceMs, this, [this] {
        if (process_.state() != QProcess::NotRunning) process_.kill();
    });
}

void FFmpegSession::kill() {
    cancelled_ = true;
    if (process_.state() != QProcess::NotRunning) process_.kill();
}

void FFmpegSession::endNow() {
    kill();
    if (process_.state() != QProcess::NotRunning) process_.waitForFinished(2000);
}

void FFmpegSession::logErrorOutput() {
    const QByteArray chunk = process_.readAllStandardError();
    if (chunk.isEmpty()) return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(chunk);
    if (decoder.hasError()) return;
    logLine(QStringLiteral("[SonosProxy] ffmpeg: ") + scrubFFmpegOutput(text));
}

void FFmpegSession::finished(int exitCode, QProcess::ExitStatus exitStatus) {
    logErrorOutput();
    // A run killed by a signal has no exit code of its own.
    const int status = exitStatus == QProcess::NormalExit ? exitCode : -1;
    const ExitHandler onExit = std::move(onExit_);
    deleteLater();
    if (onExit) onExit(status, cancelled_);
}

} // namespace marlune::streamserver

#include "moc_FFmpegSession.cpp"
