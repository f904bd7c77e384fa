#include "AvahiSandbox.h"

#include "PrivateNetwork.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <signal.h>
#include <sys/prctl.h>

namespace marlune::test {

namespace {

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

bool writeText(const QString &path, const QString &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

} // namespace

AvahiSandbox::AvahiSandbox(QString folder) : folder_(std::move(folder)) {}

AvahiSandbox::~AvahiSandbox() {
    // Publishers first, the daemon next, the bus last.
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
        (*it)->kill();
        (*it)->waitForFinished(5000);
    }
}

QProcess *AvahiSandbox::launch(const QString &program, const QStringList &arguments) {
    auto process = std::make_unique<QProcess>();
    // A test process that dies must not leave daemons behind.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process->start(program, arguments);
    if (!process->waitForStarted(10000)) return nullptr;
    processes_.push_back(std::move(process));
    return processes_.back().get();
}

bool AvahiSandbox::waitForOutput(QProcess *process, const QByteArray &text, bool fromStderr) {
    QByteArray seen;
    const bool found = waitUntil(
        [&] {
            seen += fromStderr ? process->readAllStandardError() : process->readAllStandardOutput();
            return seen.contains(text) || process->state() == QProcess::NotRunning;
        },
        std::chrono::seconds(20));
    if (found && seen.contains(text)) return true;
    problem_ =
        QString::fromUtf8(process->program().toUtf8() + " did not say \"" + text + "\": " + seen.right(400));
    return false;
}

bool AvahiSandbox::start() {
    if (!privateNetwork().entered) {
        problem_ = QStringLiteral("no private network");
        return false;
    }
    // avahi-daemon keeps its pid file and socket in /run/avahi-daemon: a private /run keeps ours apart.
    if (!mountPrivateRun() || !QDir().mkpath(QStringLiteral("/run/avahi-daemon"))) {
        problem_ = QStringLiteral("a private /run could not be mounted");
        return false;
    }
    const QString socket = folder_ + u"/system_bus_socket";
    const QString busConfig = folder_ + u"/bus.conf";
    const QString daemonConfig = folder_ + u"/avahi-daemon.conf";
    if (!writeText(busConfig, QString::fromUtf8(kBusConfig).arg(socket)) ||
        !writeText(daemonConfig, QString::fromUtf8(kDaemonConfig))) {
        problem_ = QStringLiteral("cannot write the configuration files");
        return false;
    }
    QProcess *bus =
        launch(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), u"--config-file=" + busConfig,
                                               QStringLiteral("--print-address")});
    if (!bus || !waitForOutput(bus, "unix:path=", false)) {
        if (!bus) problem_ = QStringLiteral("dbus-daemon would not start");
        return false;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", (u"unix:path=" + socket).toUtf8());
    QProcess *daemon =
        launch(QStringLiteral("avahi-daemon"),
               {QStringLiteral("-f"), daemonConfig, QStringLiteral("--no-drop-root"),
                QStringLiteral("--no-chroot"), QStringLiteral("--no-rlimits"), QStringLiteral("--debug")});
    if (!daemon) {
        problem_ = QStringLiteral("avahi-daemon would not start");
        return false;
    }
    return waitForOutput(daemon, "Server startup complete", true);
}

bool AvahiSandbox::publishSpeaker(const QString &serviceName, const QString &hostName, const QString &address,
                                  int port) {
    QProcess *host = launch(QStringLiteral("avahi-publish"),
                            {QStringLiteral("-a"), QStringLiteral("-R"), hostName, address});
    if (!host || !waitForOutput(host, "Established", false)) return false;
    QProcess *service = launch(QStringLiteral("avahi-publish"),
                               {QStringLiteral("-s"), QStringLiteral("-H"), hostName, serviceName,
                                QStringLiteral("_sonos._tcp"), QString::number(port)});
    return service && waitForOutput(service, "Established", false);
}

} // namespace marlune::test
