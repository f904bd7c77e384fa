/*
 * Finds this machine's IPv4 addresses, either by listing the interfaces and taking the first one
 * outside loopback, or by asking the system which source address it would use toward a given peer.
 * The functions share no state.
 */
#include "LanAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace marlune::streamserver {

QList<QPair<QString, QString>> localIPv4Addresses() {
    QList<QPair<QString, QString>> result;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) return result;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // An interface may have no address, so the null test must come before the family is read.
        if (!entry->ifa_addr || !entry->ifa_name || entry->ifa_addr->sa_family != AF_INET) continue;
        char host[1025];
        if (::getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0,
                          NI_NUMERICHOST) != 0)
            continue;
        result.append({QString::fromUtf8(entry->ifa_name), QString::fromLatin1(host)});
    }
    ::freeifaddrs(list);
    return result;
}

QString preferredLANAddress(const QList<QPair<QString, QString>> &addresses) {
    for (const auto &[name, address] : addresses) {
        // The list's order decides between several candidates; an empty or loopback-only list
        // falls through to 127.0.0.1.
        if (!address.startsWith(u"127.")) return address;
    }
    return QStringLiteral("127.0.0.1");
}

std::optional<QString> localAddressToward(const QString &host) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(1400);
    // Accepts only a dotted IPv4 literal; a host name or an IPv6 address gives nullopt without a
    // lookup.
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &peer.sin_addr) != 1) return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<QString> result;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Connecting a datagram socket only picks the route and its source address.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0) {
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) result = QString::fromLatin1(text);
    }
    ::close(fd);
    return result;
}

} // namespace marlune::streamserver
