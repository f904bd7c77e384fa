// One run of the ffmpeg helper: raw PCM straight into the capture file, error output into the log.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace marlune::streamserver {

class FFmpegSession : public QObject {
    Q_OBJECT
public:
    using ExitHandler = std::function<void(int status, bool cancelled)>;

    // Starts `executable` with "-nostdin -hide_banner" and `arguments`. The capture path (after the first
    // "-f s16le") is replaced by "pipe:1" and the file is created empty; ffmpeg's standard output goes
    // into it directly. Returns none when the executable is missing, the capture file can't be opened or
    // the process won't start. The session deletes itself once its process has ended and onExit has run.
    static FFmpegSession *launch(const QString &executable, QStringList arguments, ExitHandler onExit);

    // Marks the run as ended by the server and terminates the process if it is still running; a process
    // that ignores the request is killed after a grace period.
    void cancel();
    // Marks the run as ended by the server and kills the process at once (a frozen run ignores requests).
    void kill();
    // Kills the process and waits for its end, so that onExit has run when this returns.
    void endNow();
    bool isCancelled() const { return cancelled_; }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    qint64 processId() const { return process_.processId(); }

    ~FFmpegSession() override;

private:
    explicit FFmpegSession(ExitHandler onExit);
    void logErrorOutput();
    void finished(int exitCode, QProcess::ExitStatus exitStatus);

    QProcess process_;
    bool cancelled_ = false; // the process and its callbacks live on this object's thread
    ExitHandler onExit_;
};

} // namespace marlune::streamserver
