/*
 * Gives typed access to a few keys of a shared key-value file and keeps no copy of the values, so
 * a getter reads what the file object holds at that moment. Setters skip a write that would change
 * nothing and emit no signal themselves. Notifications come from the file's own `changed` signal,
 * which keyChanged() translates into the signals of this class, so writes made elsewhere through
 * the same object take the same path.
 */
#include "Marlune/app/WindowPreferences.h"

#include "Marlune/app/TabLists.h"
#include "Marlune/model/TabRules.h"
#include "Marlune/platform/KeyValueFile.h"

namespace marlune::app {

WindowPreferences::WindowPreferences(KeyValueFile &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults) {
    connect(&defaults_, &KeyValueFile::changed, this, &WindowPreferences::keyChanged);
}

QString WindowPreferences::text(const char *key, const QString &fallback) const {
    const auto value = defaults_.value(QLatin1String(key));
    // The type is checked before the conversion, so a number stored under a text key reads as the
    // fallback instead of failing in get().
    if (value && value->is_string()) return QString::fromStdString(value->get<std::string>());
    return fallback;
}

void WindowPreferences::setText(const char *key, const QString &value) {
    // Compares with what is really stored, not with the getter's fallback: writing the default to
    // a missing key still stores it, and a value of the wrong type is replaced.
    const auto stored = defaults_.value(QLatin1String(key));
    const std::string bytes = value.toStdString();
    // Every write replaces the file: an unchanged value is not written again.
    if (stored && stored->is_string() && stored->get<std::string>() == bytes) return;
    defaults_.setValue(QLatin1String(key), bytes);
}

QString WindowPreferences::satelliteNameRaw() const {
    return text(tabs::kSatelliteNameKey, {});
}
QString WindowPreferences::musicNameRaw() const {
    return text(tabs::kMusicNameKey, {});
}
QString WindowPreferences::tabOrder() const {
    return text(tabs::kTabOrderKey, QLatin1String(tabs::kDefaultTabOrder));
}
QString WindowPreferences::hiddenTabs() const {
    return text(tabs::kHiddenTabsKey, {});
}
// Gives -1 when no integer is stored. Tab numbers start at 0, so -1 matches no tab and
// TabModel::initialTab() can tell that there is no choice.
qint64 WindowPreferences::defaultTab() const {
    const auto value = defaults_.value(QLatin1String(tabs::kDefaultTabKey));
    if (value && value->is_number_integer()) return value->get<qint64>();
    return -1;
}
QString WindowPreferences::sortOrder() const {
    return text(kSortOrderKey, QStringLiteral("provider"));
}
QString WindowPreferences::lastChannelId() const {
    return text(kLastChannelIdKey, {});
}

void WindowPreferences::setSatelliteNameRaw(const QString &value) {
    setText(tabs::kSatelliteNameKey, value);
}
void WindowPreferences::setMusicNameRaw(const QString &value) {
    setText(tabs::kMusicNameKey, value);
}
void WindowPreferences::setTabOrder(const QString &value) {
    setText(tabs::kTabOrderKey, value);
}
void WindowPreferences::setHiddenTabs(const QString &value) {
    setText(tabs::kHiddenTabsKey, value);
}
void WindowPreferences::setDefaultTab(qint64 value) {
    const auto stored = defaults_.value(QLatin1String(tabs::kDefaultTabKey));
    // The same rule as in setText(), for a number: an equal integer is not written again.
    if (stored && stored->is_number_integer() && stored->get<qint64>() == value) return;
    defaults_.setValue(QLatin1String(tabs::kDefaultTabKey), value);
}
void WindowPreferences::setSortOrder(const QString &value) {
    setText(kSortOrderKey, value);
}
void WindowPreferences::setLastChannelId(const QString &value) {
    setText(kLastChannelIdKey, value);
}

// Keys that belong to other users of the file match no branch and are ignored. A new preference
// needs a branch here, or its bound views would not learn of a change.
void WindowPreferences::keyChanged(const QString &key) {
    if (key == QLatin1String(tabs::kSatelliteNameKey) || key == QLatin1String(tabs::kMusicNameKey)) {
        // Two signals for one key: the name properties notify through the first, while TabModel
        // listens only to the second.
        Q_EMIT sectionNamesChanged();
        Q_EMIT tabsChanged(); // titles are part of the tab lists
    } else if (key == QLatin1String(tabs::kTabOrderKey) || key == QLatin1String(tabs::kHiddenTabsKey) ||
               key == QLatin1String(tabs::kDefaultTabKey)) {
        // The default tab shares this signal because its property notifies through it, although it
        // changes neither the order nor the set of tabs.
        Q_EMIT tabsChanged();
    } else if (key == QLatin1String(kSortOrderKey)) {
        Q_EMIT sortOrderChanged();
    } else if (key == QLatin1String(kLastChannelIdKey)) {
        Q_EMIT lastChannelIdChanged();
    }
}

} // namespace marlune::app

#include "moc_WindowPreferences.cpp"
