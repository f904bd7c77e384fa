#include "Marlune/system/WindowIconChoices.h"

#include "Marlune/platform/KeyValueFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QWindow>

namespace marlune::app::windowicon {

namespace {
QString bundled(const QString &imageName) {
    return QStringLiteral(":/marlune/system/window-icons/") + imageName + QStringLiteral(".svg");
}
} // namespace

const QList<Choice> &choices() {
    static const QList<Choice> kChoices = [] {
        const std::pair<const char *, const char *> table[] = {
            {"Default", "default"}, {"Dark", "classic"},   {"White", "v1"},         {"Chrome", "v2"},
            {"Violet", "v4"},       {"Valentine's", "v5"}, {"St. Patrick's", "v6"}, {"Easter", "v7"},
            {"Thanksgiving", "v8"}, {"Christmas", "v9"},
        };
        QList<Choice> out;
        for (const auto &[label, suffix] : table) {
            const QString s = QString::fromLatin1(suffix);
            out.append({QString::fromUtf8(label), u"IconPreview_" + s, s == u"default" ? QString() : s});
        }
        return out;
    }();
    return kChoices;
}

QString imagePath(const QString &name) {
    // A stored name is only a file name part: anything else could point elsewhere in the resources.
    const bool plain = !name.contains(u'/') && !name.contains(u'.');
    const QString path = bundled(u"DockIcon_" + (name.isEmpty() ? QStringLiteral("default") : name));
    if (plain && QFile::exists(path)) return path;
    return bundled(QStringLiteral("DockIcon_default"));
}

QString previewPath(const Choice &choice) {
    return imagePath(choice.storedName);
}

void applyDockIcon(const QString &name) {
    const QIcon icon(imagePath(name));
    QGuiApplication::setWindowIcon(icon);
    // A window keeps the application icon of the first change it saw as its own icon, so later
    // picks would not reach it through the application icon alone.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        window->setIcon(icon);
}

QString storedName(const KeyValueFile &defaults) {
    const auto value = defaults.value(QLatin1String(kKey));
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

void applySavedDockIcon(const KeyValueFile &defaults) {
    applyDockIcon(storedName(defaults));
}

} // namespace marlune::app::windowicon
