#include "Marlune/settings/LayoutRules.h"

#include "Marlune/platform/KeyValueFile.h"

#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <limits>

namespace marlune::settings {

namespace {

constexpr std::array<qint64, 8> kCanonicalOrder{0, 1, 4, 5, 7, 2, 3, 6};

std::optional<qint64> parseDecimal(QStringView piece) {
    bool negative = false;
    if (!piece.isEmpty() && (piece.front() == u'+' || piece.front() == u'-')) {
        negative = piece.front() == u'-';
        piece = piece.mid(1);
    }
    if (piece.isEmpty()) return std::nullopt;
    // Accumulated as a negative number so that the minimum fits.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == kMin) return std::nullopt;
        value = -value;
    }
    return value;
}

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
    if (!trimmed.isEmpty()) return trimmed;
    return section == Section::satellite ? QStringLiteral("Satellite") : QStringLiteral("Music");
}

QString sectionName(Section section, const app::KeyValueFile &defaults) {
    const auto value =
        defaults.value(QLatin1String(section == Section::satellite ? kSatelliteNameKey : kMusicNameKey));
    const QString raw =
        value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
    return sectionTitle(section, raw);
}

QList<qint64> parseTabNumbers(const QString &text) {
    QList<qint64> numbers;
    for (const QStringView piece : QStringView(text).split(u',', Qt::SkipEmptyParts))
        if (const auto number = parseDecimal(piece)) numbers.append(*number);
    return numbers;
}

QList<qint64> parseTabOrder(const QString &text) {
    QList<qint64> order = parseTabNumbers(text);
    const bool nothingParsed = order.isEmpty();
    for (const qint64 tab : kCanonicalOrder)
        if (nothingParsed || !order.contains(tab)) order.append(tab);
    return order;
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
    return QSet<qint64>(numbers.begin(), numbers.end());
}

QString setTabHidden(const QString &hiddenTabs, qint64 tab, bool hidden) {
    QSet<qint64> set = hiddenTabSet(hiddenTabs);
    if (hidden)
        set.insert(tab);
    else
        set.remove(tab);
    QList<qint64> sorted(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end());
    return joined(sorted);
}

std::optional<QString> moveTab(const QString &tabOrder, qint64 dragged, qint64 target) {
    if (dragged == target) return std::nullopt;
    QList<qint64> order = parseTabOrder(tabOrder);
    const qsizetype from = order.indexOf(dragged);
    const qsizetype to = order.indexOf(target);
    if (from < 0 || to < 0) return std::nullopt;
    order.move(from, to);
    return joined(order);
}

QString defaultTabTitle(qint64 defaultTab, const QString &satelliteRaw, const QString &musicRaw,
                        bool daylightLook) {
    if (defaultTab >= 0) {
        const QString title = tabTitle(defaultTab, satelliteRaw, musicRaw);
        if (!title.isEmpty()) return title;
    }
    return daylightLook ? QStringLiteral("First section") : QStringLiteral("First tab");
}

} // namespace marlune::settings
