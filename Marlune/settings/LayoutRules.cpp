/*
 * Converts between the stored text of the tab and section settings and what the app shows. Tab
 * lists are stored as comma-separated numbers: the functions parse them, change the set or order,
 * and join them again for the caller to store. Titles come from a fixed table, except that tabs 0
 * and 1 use the user's section names with a built-in fallback.
 */
#include "Marlune/settings/LayoutRules.h"

#include "Marlune/model/TabRules.h"
#include "Marlune/platform/KeyValueFile.h"

#include <QStringList>
#include <QStringView>

#include <algorithm>

namespace marlune::settings {

namespace {

// Keeps the given order, so 3, 1, 2 becomes "3,1,2"; an empty list becomes an empty text.
QString joined(const QList<qint64> &numbers) {
    QStringList parts;
    parts.reserve(numbers.size());
    for (const qint64 n : numbers)
        parts << QString::number(n);
    return parts.join(u',');
}

} // namespace

QString sectionTitle(Section section, const QString &raw) {
    const QString trimmed = raw.trimmed();
    // A name of nothing but spaces counts as unset and gets the default, while "  Jazz " becomes
    // "Jazz".
    if (!trimmed.isEmpty()) return trimmed;
    return section == Section::satellite ? QStringLiteral("Satellite") : QStringLiteral("Music");
}

QString sectionName(Section section, const app::KeyValueFile &defaults) {
    const auto value =
        defaults.value(QLatin1String(section == Section::satellite ? kSatelliteNameKey : kMusicNameKey));
    // A missing value and one of another type are treated alike: both become empty, and
    // sectionTitle then supplies the default.
    const QString raw =
        value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
    return sectionTitle(section, raw);
}

QList<qint64> parseTabNumbers(const QString &text) {
    return app::tabs::parseTabNumbers(text);
}

QList<qint64> parseTabOrder(const QString &text) {
    return app::tabs::parseTabOrder(text);
}

QString tabTitle(qint64 tab, const QString &satelliteRaw, const QString &musicRaw) {
    switch (tab) {
    case 0:
        return sectionTitle(Section::satellite, satelliteRaw);
    case 1:
        return sectionTitle(Section::music, musicRaw);
    case 2:
        return QStringLiteral("Favorites");
    case 3:
        return QStringLiteral("Plex");
    case 4:
        return QStringLiteral("Radio");
    case 5:
        return QStringLiteral("Custom");
    case 6:
        return QStringLiteral("Friends");
    case 7:
        return QStringLiteral("Marlune");
    default:
        // The empty title marks an unknown tab, and defaultTabTitle relies on it to choose its
        // fallback.
        return {};
    }
}

QString tabIconName(qint64 tab) {
    switch (tab) {
    case 0:
        return QStringLiteral("antenna.radiowaves.left.and.right");
    case 1:
        return QStringLiteral("music.note");
    case 2:
        return QStringLiteral("star");
    case 3:
        return QStringLiteral("play.tv");
    case 4:
        return QStringLiteral("dot.radiowaves.left.and.right");
    case 5:
        return QStringLiteral("square.grid.2x2");
    case 6:
        return QStringLiteral("person.2");
    case 7:
        return QStringLiteral("externaldrive.connected.to.line.below");
    default:
        return QStringLiteral("questionmark");
    }
}

QSet<qint64> hiddenTabSet(const QString &hiddenTabs) {
    const QList<qint64> numbers = parseTabNumbers(hiddenTabs);
    // Going through a set drops duplicates, so a number stored twice is removed by a single
    // unhide.
    return QSet<qint64>(numbers.begin(), numbers.end());
}

QString setTabHidden(const QString &hiddenTabs, qint64 tab, bool hidden) {
    QSet<qint64> set = hiddenTabSet(hiddenTabs);
    if (hidden)
        set.insert(tab);
    else
        set.remove(tab);
    QList<qint64> sorted(set.begin(), set.end());
    // QSet iterates in no fixed order, so sorting makes equal sets produce equal text. Hiding 2
    // when 3 and 1 are hidden gives "1,2,3".
    std::sort(sorted.begin(), sorted.end());
    return joined(sorted);
}

std::optional<QString> moveTab(const QString &tabOrder, qint64 dragged, qint64 target) {
    if (dragged == target) return std::nullopt;
    QList<qint64> order = parseTabOrder(tabOrder);
    const qsizetype from = order.indexOf(dragged);
    const qsizetype to = order.indexOf(target);
    // A tab absent from the parsed order cannot be moved; the empty answer tells the caller that
    // there is nothing to store.
    if (from < 0 || to < 0) return std::nullopt;
    // The dragged tab takes the target's index, so the direction decides the side. In 0,1,2,3,
    // dragging 0 onto 2 gives 1,2,0,3, behind the target; dragging 3 onto 1 gives 0,3,1,2, in
    // front of it.
    order.move(from, to);
    return joined(order);
}

QString defaultTabTitle(qint64 defaultTab, const QString &satelliteRaw, const QString &musicRaw,
                        bool daylightLook) {
    // A negative number means no particular tab is chosen. It shares the fallback with unknown
    // numbers such as 9, whose title is empty.
    if (defaultTab >= 0) {
        const QString title = tabTitle(defaultTab, satelliteRaw, musicRaw);
        if (!title.isEmpty()) return title;
    }
    return daylightLook ? QStringLiteral("First section") : QStringLiteral("First tab");
}

} // namespace marlune::settings
