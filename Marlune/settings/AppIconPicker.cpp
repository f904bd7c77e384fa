/*
 * Offers the window icon choices as a list for QML and stores the user's pick. The key-value file
 * holds the selection and the picker keeps no copy, so choices() reads it afresh on each call. A
 * pick is stored first, then applied to the dock icon, then announced through changed().
 */
#include "Marlune/settings/AppIconPicker.h"

#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/system/WindowIconChoices.h"

#include <QVariantMap>

namespace marlune::settings {

namespace windowicon = app::windowicon;

AppIconPicker::AppIconPicker(app::KeyValueFile &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults) {
    // Writes to the icon key from elsewhere refresh the strip too; other keys are ignored.
    connect(&defaults_, &app::KeyValueFile::changed, this, [this](const QString &key) {
        if (key == QLatin1String(windowicon::kKey)) Q_EMIT changed();
    });
}

QVariantList AppIconPicker::choices() const {
    const QString stored = windowicon::storedName(defaults_);
    QVariantList out;
    for (const auto &choice : windowicon::choices())
        out.append(QVariantMap{{QStringLiteral("label"), choice.label},
                               {QStringLiteral("preview"), QString(u"qrc" + windowicon::previewPath(choice))},
                               {QStringLiteral("selected"), choice.storedName == stored}});
    return out;
}

void AppIconPicker::select(int index) {
    const auto &all = windowicon::choices();
    // An index outside the list is dropped before anything is stored.
    if (index < 0 || index >= all.size()) return;
    const QString name = all.at(index).storedName;
    defaults_.setValue(QLatin1String(windowicon::kKey), name.toStdString());
    windowicon::applyDockIcon(name);
    Q_EMIT changed(); // also when the same pick is stored again
}

} // namespace marlune::settings

#include "moc_AppIconPicker.cpp"
