/*
 * Turns a stored icon name into a bundled image path and sets that image as the application's
 * window icon, with the default image as the fallback at each step.
 */
#include "Marlune/app/WindowIcon.h"

#include "Marlune/platform/KeyValueFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>

namespace marlune::app {

QString windowIconPath(const QString &name) {
    const auto path = [](const QString &n) -> QString {
        return u":/marlune/window-icons/DockIcon_" + n + u".svg";
    };
    // A picked name is a file name part only: anything else could point elsewhere in the resources.
    const bool plainName = !name.isEmpty() && !name.contains(u'/') && !name.contains(u'.');
    // A name "x" gives ":/marlune/window-icons/DockIcon_x.svg" if that resource exists; "a/b" and
    // "a.b" go to the default without a lookup.
    if (plainName && QFile::exists(path(name))) return path(name);
    return path(QStringLiteral("default"));
}

void applyWindowIcon(const QString &name) {
    QGuiApplication::setWindowIcon(QIcon(windowIconPath(name)));
}

void applySavedWindowIcon(const KeyValueFile &defaults) {
    // A missing value or one that is not a string becomes the empty name, and so the default icon.
    const auto stored = defaults.value(QLatin1String(kWindowIconKey));
    applyWindowIcon(stored && stored->is_string() ? QString::fromStdString(stored->get<std::string>())
                                                  : QString());
}

} // namespace marlune::app
