/*
 * Gives the test process its own D-Bus system bus and avahi-daemon, and announces speakers on them
 * with avahi-publish. AvahiSandbox::start() goes through one shared Daemons object, which writes
 * the configuration files, starts the bus, points the environment at it and then starts the
 * daemon, waiting for a line of output at both steps. The network namespace must have been entered
 * before that. publishSpeaker() adds helper processes that belong to the single sandbox and end in
 * its destructor, while bus and daemon stay for later sandboxes.
 */
#include "AvahiSandbox.h"

#include "PrivateNetwork.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <signal.h>
#include <sys/prctl.h>

namespace marlune::test {

namespace {

// startOnce() puts the socket path in for %1. The open policy matters because a system bus
// otherwise refuses to let a program own a name, and avahi-daemon has to claim one.
constexpr auto kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// Only lo is served, so announcements stay off the second link, lan0.
constexpr auto kDaemonConfig = R"([server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
)";

// The file closes on return, which flushes the text before a helper started afterwards reads it.
bool writeText(const QString &path, const QString &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// Launches a helper that dies with the test process.
std::unique_ptr<QProcess> launch(const QString &program, const QStringList &arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child between fork and exec, and the setting survives the exec. Linux ties the
    // signal to the thread that started the child, so launch helpers from a thread that lasts as
    // long as they are needed.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process->start(program, arguments);
    if (!process->waitForStarted(10000)) return nullptr;
    return process;
}

// Waits until the process wrote `text` (stdout and stderr together); the reason when it did not.
std::optional<QString> waitForOutput(QProcess *process, const QByteArray &text) {
    // Output is collected across reads because the text may arrive in pieces, such as "Establ" and
    // then "ished".
    QByteArray seen;
    waitUntil(
        [&] {
            seen += process->readAllStandardOutput();
            return seen.contains(text) || process->state() == QProcess::NotRunning;
        },
        std::chrono::seconds(20));
    // The text decides, not the process state: a helper that printed it and then exited still
    // counts as a success.
    if (seen.contains(text)) return std::nullopt;
    return QString::fromUtf8(process->program().toUtf8() + " did not say \"" + text +
                             "\": " + seen.right(400));
}

// Moves once from untouched to either running or problem, and stays there. Every sandbox of the
// process shares the outcome.
struct Daemons {
    QTemporaryDir folder;
    std::unique_ptr<QProcess> bus;
    std::unique_ptr<QProcess> daemon;
    std::optional<QString> problem; // set once a start failed
    bool running = false;

    bool start() {
        if (running) return true;
        // A failed start is not tried again; later callers get the first reason without another
        // wait.
        if (problem) return false;
        problem = startOnce();
        running = !problem;
        return running;
    }

    std::optional<QString> startOnce() {
        if (!privateNetwork().entered) return QStringLiteral("no private network");
        // avahi-daemon keeps its pid file and socket in /run/avahi-daemon: a private /run keeps ours apart.
        if (!mountPrivateRun() || !QDir().mkpath(QStringLiteral("/run/avahi-daemon")))
            return QStringLiteral("a private /run could not be mounted");
        const QString socket = folder.filePath(QStringLiteral("system_bus_socket"));
        const QString busConfig = folder.filePath(QStringLiteral("bus.conf"));
        const QString daemonConfig = folder.filePath(QStringLiteral("avahi-daemon.conf"));
        if (!writeText(busConfig, QString::fromUtf8(kBusConfig).arg(socket)) ||
            !writeText(daemonConfig, QString::fromUtf8(kDaemonConfig)))
            return QStringLiteral("cannot write the configuration files");
        bus =
            launch(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), u"--config-file=" + busConfig,
                                                   QStringLiteral("--print-address")});
        if (!bus) return QStringLiteral("dbus-daemon would not start");
        // The address appears once the bus has its socket, so avahi-daemon can connect as soon as
        // this returns.
        if (auto failed = waitForOutput(bus.get(), "unix:path=")) return failed;
        // Must come before the daemon's launch, because the child inherits the environment as it
        // is then. A folder /tmp/t gives unix:path=/tmp/t/system_bus_socket.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", (u"unix:path=" + socket).toUtf8());
        daemon = launch(QStringLiteral("avahi-daemon"),
                        {QStringLiteral("-f"), daemonConfig, QStringLiteral("--no-drop-root"),
                         QStringLiteral("--no-chroot"), QStringLiteral("--no-rlimits"),
                         QStringLiteral("--debug")});
        if (!daemon) return QStringLiteral("avahi-daemon would not start");
        return waitForOutput(daemon.get(), "Server startup complete");
    }
};

// Never deleted, so no QProcess destructor runs during static teardown, when the application
// object may be gone.
Daemons &daemons() {
    // Lives until the process ends; its helpers end with it.
    static Daemons *shared = new Daemons;
    return *shared;
}

} // namespace

AvahiSandbox::~AvahiSandbox() {
    for (auto &publisher : processes_) {
        publisher->kill();
        publisher->waitForFinished(5000);
    }
}

bool AvahiSandbox::start() {
    Daemons &shared = daemons();
    if (shared.start()) return true;
    // problem is set on both paths where Daemons::start() returns false, so the dereference holds.
    problem_ = *shared.problem;
    return false;
}

bool AvahiSandbox::publishSpeaker(const QString &serviceName, const QString &hostName, const QString &address,
                                  int port) {
    const auto publish = [&](const QStringList &arguments) {
        auto process = launch(QStringLiteral("avahi-publish"), arguments);
        if (!process) {
            problem_ = QStringLiteral("avahi-publish would not start");
            return false;
        }
        const auto failed = waitForOutput(process.get(), "Established");
        // Stored before the result is looked at, so the destructor also ends a publisher that runs
        // but never reported success.
        processes_.push_back(std::move(process));
        if (failed) problem_ = *failed;
        return !failed;
    };
    // The address goes first because the service record refers to hostName; if it fails, the
    // service is not announced. -R leaves out the reverse record for the address.
    return publish({QStringLiteral("-a"), QStringLiteral("-R"), hostName, address}) &&
           publish({QStringLiteral("-s"), QStringLiteral("-H"), hostName, serviceName,
                    QStringLiteral("_sonos._tcp"), QString::number(port)});
}

} // namespace marlune::test
