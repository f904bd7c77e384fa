// The address of this computer that goes into the stream addresses handed to speakers.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace marlune::streamserver {

// (interface name, numeric IPv4 address) for every IPv4 address of every interface, in interface order.
QList<QPair<QString, QString>> localIPv4Addresses();

// The first address that is not a loopback address, else "127.0.0.1".
QString preferredLANAddress(const QList<QPair<QString, QString>> &addresses);

// The local address of the route toward a numeric IPv4 host (no packet is sent); none when there is no route.
std::optional<QString> localAddressToward(const QString &host);

} // namespace marlune::streamserver
