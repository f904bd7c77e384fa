#pragma once
// Test helpers for Qt code under GoogleTest.
// - TempXdgDirs: gives the test its own XDG_CONFIG_HOME / XDG_CACHE_HOME / XDG_DATA_HOME (removed at
//   the end), so every file the app writes lands in a fresh folder. Use as a fixture member.
// - waitUntil(pred): spins the event loop until pred() holds; false when it never does. Wait on
//   the event itself (a reply, a signal spy's count, a file, a process exit) and leave the limit
//   alone: it is generous on purpose, so a loaded 2-core machine under ThreadSanitizer does not
//   fail a good build. It costs nothing when the event comes.
// - runEventLoopFor(duration): keeps the event loop running for a while; only to show that
//   something does NOT happen (a check that load can only make weaker, never fail).
// - runTask(task): runs a QCoro task to its end on the event loop and returns its value.
// - gtest prints QString, QByteArray and QUrl as text in failure messages (PrintTo below).
// - unixMode(path): the permission bits of a file (0600 ...), -1 when it does not exist.
// - LogCapture: collects the lines logged under one category (info level on) while it lives.
// The gtest main of marlune_test_support (Marlune::TestMain) creates a QGuiApplication and sets
// QT_QPA_PLATFORM=offscreen when unset; link it with marlune_add_test(... CUSTOM_MAIN ...).

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <QUrl>

#include <chrono>
#include <functional>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os) {
    *os << '"' << b.toStdString() << '"';
}
inline void PrintTo(const QUrl &u, std::ostream *os) {
    *os << u.toString().toStdString();
}
QT_END_NAMESPACE

namespace marlune::test {

class TempXdgDirs {
public:
    TempXdgDirs();
    ~TempXdgDirs();
    QString configHome() const;
    QString cacheHome() const;
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray oldConfig_, oldCache_, oldData_;
};

// The system's python, which CI has with the distribution's python packages; a python3 found
// earlier on PATH may be another install, slow to start and without them.
inline constexpr QLatin1StringView kPython("/usr/bin/python3");

// How long a test waits for an event before it fails.
inline constexpr std::chrono::milliseconds kEventTimeout = std::chrono::seconds(90);

// The TCP port a process listens on, read from /proc (for servers started on port 0 that print
// nothing); 0 while it listens on none.
int listeningPort(qint64 pid);

bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout = kEventTimeout);

void runEventLoopFor(std::chrono::milliseconds duration);

int unixMode(const QString &path);

// Collects the messages of the logging category `category`, info level included (and debug with
// `withDebug`), from any thread; other messages go on to the handler installed before. One capture at
// a time.
class LogCapture {
public:
    explicit LogCapture(const char *category, bool withDebug = false);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    QStringList lines() const;
    bool contains(const QString &line) const { return lines().contains(line); }
};

template <class T> T runTask(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}
// A QString from UTF-8 text, for tables of texts outside the u""_s literals.
inline QString s(const char *text) {
    return QString::fromUtf8(text);
}

inline void runTask(QCoro::Task<> &&task) {
    QCoro::waitFor(std::move(task));
}

} // namespace marlune::test
