/*
 * Gives tests control over process-wide state and a way to wait on it. Environment variables,
 * logging filter rules and the message handler belong to the whole process, so the classes here
 * save or replace them when made and put them back when destroyed. The waiting functions turn the
 * event loop in short slices, and the rest reads facts from the system.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace marlune::test {

// The old values are read in the initializer list, before the body overwrites the variables.
TempXdgDirs::TempXdgDirs()
    : oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldCache_(qgetenv("XDG_CACHE_HOME")),
      oldData_(qgetenv("XDG_DATA_HOME")) {
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    QDir(dir_.path()).mkpath(QStringLiteral("cache"));
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_CACHE_HOME", cacheHome().toUtf8());
    qputenv("XDG_DATA_HOME", (dir_.path() + u"/data").toUtf8());
}

TempXdgDirs::~TempXdgDirs() {
    auto restore = [](const char *name, const QByteArray &value) {
        // qgetenv answers a null array for an unset variable and an empty one for a variable set
        // to nothing, so each case comes back as it was.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_CONFIG_HOME", oldConfig_);
    restore("XDG_CACHE_HOME", oldCache_);
    restore("XDG_DATA_HOME", oldData_);
}

QString TempXdgDirs::configHome() const {
    return dir_.path() + u"/config";
}
QString TempXdgDirs::cacheHome() const {
    return dir_.path() + u"/cache";
}

// Collects the inodes of the process's open sockets, then looks for a listening row of the
// kernel's TCP table that has one of them.
int listeningPort(qint64 pid) {
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // Socket entries are links to names that are no files, and QDir lists such broken links only
    // with System.
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[128] = {};
        const QByteArray path = fds.filePath(fd).toLocal8Bit();
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        // readlink writes no end mark, so its count sets the length; a failure (-1, say a
        // descriptor closed meanwhile) gives an empty link.
        const QByteArray link(target, n > 0 ? n : 0);
        // Keeps the number alone: "socket:[12345]" has 14 characters, so mid(8, 5) gives "12345".
        if (link.startsWith("socket:[")) inodes.insert(link.mid(8, link.size() - 9));
    }
    QFile tcp(QStringLiteral("/proc/%1/net/tcp").arg(pid));
    if (!tcp.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // Field 3 is the state (0A is listening), 9 the inode and 1 the local address with a
        // hexadecimal port: "0100007F:1F90" gives 8080. The heading row fails the state test.
        if (f.size() > 9 && f[3] == "0A" && inodes.contains(f[9]))
            return f[1].split(':').value(1).toInt(nullptr, 16);
    }
    return 0;
}

bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    // The condition is asked before the deadline, so even a zero timeout tests it once.
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void runEventLoopFor(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

int unixMode(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

namespace {

QMutex captureMutex;
QByteArray capturedCategory;
QStringList capturedLines;
QtMessageHandler handlerBeforeCapture = nullptr;
bool debugWasOn = false;

void captureCategory(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    {
        const QMutexLocker lock(&captureMutex);
        if (context.category && capturedCategory == context.category) {
            capturedLines.append(message);
            return;
        }
    }
    // The lock is released by now, so a handler that logs again does not block on it.
    if (handlerBeforeCapture) handlerBeforeCapture(type, context, message);
}

} // namespace

LogCapture::LogCapture(const char *category, bool withDebug) {
    {
        const QMutexLocker lock(&captureMutex);
        // The category is in place before the handler is installed, so the first message is
        // already sorted correctly.
        capturedCategory = category;
        capturedLines.clear();
    }
    const QString info = QString::fromLatin1(category) + QStringLiteral(".info=true");
    // Each call replaces the rules set by the one before, so both lines must go in one text.
    QLoggingCategory::setFilterRules(
        withDebug ? info + u'\n' + QString::fromLatin1(category) + QStringLiteral(".debug=true") : info);
    debugWasOn = withDebug;
    handlerBeforeCapture = qInstallMessageHandler(captureCategory);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(handlerBeforeCapture);
    // Debug lines (Qt's own categories log many) stop with the capture.
    if (debugWasOn)
        QLoggingCategory::setFilterRules(QString::fromLatin1(capturedCategory) +
                                         QStringLiteral(".info=true"));
}

QStringList LogCapture::lines() const {
    // Other threads may be appending, so the copy is made under the lock.
    const QMutexLocker lock(&captureMutex);
    return capturedLines;
}

} // namespace marlune::test
