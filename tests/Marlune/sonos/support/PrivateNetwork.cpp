/*
 * Moves the test process into its own network namespace and sets up the links there.
 * enterPrivateNetwork() does the work once and records the outcome in a single static object,
 * which privateNetwork() shows read-only and mountPrivateRun() checks. A failure is kept as well,
 * so later calls return the same reason.
 */
#include "PrivateNetwork.h"
#include "PrivateMounts.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marlune::test {

namespace {

PrivateNetwork &state() {
    static PrivateNetwork network;
    return network;
}

bool writeFile(const char *path, const QByteArray &text) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// lo comes up without multicast in a new namespace; mDNS needs it.
bool bringUpLoopback() {
    // The socket carries no traffic; interface ioctls just need a descriptor.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The present flags are read first so that the new ones are added to them rather than
    // replacing them.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_MULTICAST);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

// Tries a dummy link first and falls back to a veth pair, whose peer must be up too for lan0 to
// have a carrier.
bool addLan() {
    const QString address = kLanAddress + u"/24";
    const bool made =
        runShell(QStringLiteral("ip link add lan0 type dummy 2>/dev/null")) == 0 ||
        (runShell(QStringLiteral("ip link add lan0 type veth peer name lan1 2>/dev/null")) == 0 &&
         runShell(QStringLiteral("ip link set lan1 up")) == 0);
    return made && runShell(u"ip addr add " + address + u" dev lan0") == 0 &&
           runShell(QStringLiteral("ip link set lan0 multicast on up")) == 0;
}

} // namespace

int runShell(const QString &command) {
    const int status = std::system(command.toLocal8Bit().constData());
    // std::system() returns a wait status: exit code 2 arrives as 512 and comes out as 2. A shell
    // ended by a signal, or not started, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const PrivateNetwork &privateNetwork() {
    return state();
}

const PrivateNetwork &enterPrivateNetwork() {
    PrivateNetwork &network = state();
    if (network.entered || !network.problem.isEmpty()) return network;
    network.problem = enterNamespaces(CLONE_NEWNET);
    if (!network.problem.isEmpty()) return network;
    if (!bringUpLoopback()) {
        network.problem = QStringLiteral("the loopback interface of the new namespace would not come up");
        return network;
    }
    // Renderers bind every address of their interface; a tentative IPv6 address would make them wait.
    writeFile("/proc/sys/net/ipv6/conf/all/disable_ipv6", "1");
    writeFile("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1");
    network.hasLan = addLan();
    if (!network.hasLan)
        std::fprintf(stderr, "private network: no second link could be made; route checks are weaker\n");
    // Set last, after loopback works. A missing lan0 only prints a warning and does not stop the
    // tests.
    network.entered = true;
    return network;
}

bool mountPrivateRun() {
    // Without this check the mount would be tried over the machine's own /run.
    if (!state().entered) return false;
    return ::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0;
}

} // namespace marlune::test
