/*
 * Reads the stored id, or makes and stores a new one when the key is missing or holds something
 * other than text.
 */
#include "Marlune/app/InstallId.h"

#include "Marlune/platform/KeyValueFile.h"

#include <QUuid>

namespace marlune::app {

QString anonymousInstallId(KeyValueFile &defaults) {
    const auto stored = defaults.value(QLatin1String(kInstallIdKey));
    if (stored && stored->is_string()) return QString::fromStdString(stored->get<std::string>());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setValue(QLatin1String(kInstallIdKey), id.toStdString());
    return id;
}

} // namespace marlune::app
