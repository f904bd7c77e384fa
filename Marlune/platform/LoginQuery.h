#pragma once
// The query items of an address that sign a request in: any item whose name holds "token" or
// "apikey" ("X-Plex-Token", "access_token", "api_key"), and a personal server's login ("u" with
// "t" and "s", or "u" with "p"). Caches and stored records keep addresses without them, so a
// replayable login never reaches a file; the login is added only to the request itself.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace marlune::app {

// `url` without its login items (the same address when it has none). The values taken out are
// appended to `values` when given, so a copy of the answer can be searched for them.
QUrl withoutLoginItems(const QUrl &url, QStringList *values = nullptr);
// The same for an address kept as text; text that is not an absolute address stays as it is.
QString withoutLoginItems(const QString &address);

} // namespace marlune::app
