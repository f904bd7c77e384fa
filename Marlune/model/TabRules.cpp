/*
 * Turns the stored tab texts and the window's state into tab lists, titles and choices. Text is
 * parsed into 64-bit numbers, completed to a full order and filtered by visibleTabs; the functions
 * that choose a tab work on such a filtered list. Numbers stay 64-bit until they pass a range
 * check, so a huge stored value cannot become a valid tab by narrowing. Nothing is kept between
 * calls.
 */
#include "Marlune/model/TabRules.h"

#include "Marlune/platform/KeyValueFile.h"

#include <QStringView>

#include <limits>
#include <optional>

namespace marlune::app::tabs {

namespace {

// An optional '+' or '-' and one or more ASCII digits, nothing else, within the qint64 range.
std::optional<qint64> parseDecimal(QStringView piece) {
    bool negative = false;
    // A lone sign leaves an empty piece, rejected below; a second sign fails the digit test, so
    // "+-3" is dropped.
    if (!piece.isEmpty() && (piece.front() == u'+' || piece.front() == u'-')) {
        negative = piece.front() == u'-';
        piece = piece.mid(1);
    }
    if (piece.isEmpty()) return std::nullopt;
    // Accumulated as a negative number so that the minimum value fits.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests for overflow before it can happen. At value -922337203685477580 a digit 8 passes,
        // because (kMin + 8) / 10 is that same number, and the result is exactly kMin; for a digit
        // 9 the bound truncates to -922337203685477579 and the piece is rejected.
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart: "9223372036854775808" without a minus is out of
        // range, and negating it would overflow.
        if (value == kMin) return std::nullopt;
        value = -value;
    }
    return value;
}

// A missing key and a value that is not a string both give an empty text, which sectionTitle turns
// into the built-in name.
QString storedText(const KeyValueFile &defaults, const char *key) {
    const auto value = defaults.value(QLatin1String(key));
    if (value && value->is_string()) return QString::fromStdString(value->get<std::string>());
    return {};
}

} // namespace

QList<qint64> parseTabNumbers(const QString &text) {
    QList<qint64> numbers;
    for (const QStringView piece : QStringView(text).split(u',', Qt::SkipEmptyParts))
        if (const auto number = parseDecimal(piece)) numbers.append(*number);
    return numbers;
}

// Missing tabs go to the end, not to their canonical place: kDefaultTabOrder lacks only 7, so it
// becomes 0,1,4,5,2,3,6,7.
QList<qint64> parseTabOrder(const QString &text) {
    QList<qint64> order = parseTabNumbers(text);
    const bool nothingParsed = order.isEmpty();
    for (const int tab : kCanonicalOrder)
        if (nothingParsed || !order.contains(tab)) order.append(tab);
    return order;
}

QList<int> visibleTabs(const QString &tabOrder, const QString &hiddenTabs, bool musicChoiceStarted,
                       bool plexEnabled) {
    // Parsed without completion: parseTabOrder would add every missing tab and so hide them all,
    // even for an empty text.
    const QList<qint64> hidden = parseTabNumbers(hiddenTabs);
    QList<int> visible;
    for (const qint64 tab : parseTabOrder(tabOrder)) {
        // Must come before the cast below: 4294967296 would narrow to 0 and show up as the
        // satellite tab.
        if (tab < 0 || tab > 7) continue;
        if (tab == kMusic && !musicChoiceStarted) continue;
        if (tab == kPlex && !plexEnabled) continue;
        if (hidden.contains(tab)) continue;
        visible.append(int(tab));
    }
    return visible;
}

QString sectionTitle(Section section, const QString &raw) {
    const QString trimmed = raw.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    return section == Section::satellite ? QStringLiteral("Satellite") : QStringLiteral("Music");
}

QString sectionName(Section section, const KeyValueFile &defaults) {
    return sectionTitle(
        section, storedText(defaults, section == Section::satellite ? kSatelliteNameKey : kMusicNameKey));
}

QString tabTitle(qint64 tab, const QString &satelliteRaw, const QString &musicRaw) {
    switch (tab) {
    case kSatellite:
        return sectionTitle(Section::satellite, satelliteRaw);
    case kMusic:
        return sectionTitle(Section::music, musicRaw);
    case kFavorites:
        return QStringLiteral("Favorites");
    case kPlex:
        return QStringLiteral("Plex");
    case kRadio:
        return QStringLiteral("Radio");
    case kCustom:
        return QStringLiteral("Custom");
    case kFriends:
        return QStringLiteral("Friends");
    case kLibrary:
        return QStringLiteral("Marlune");
    default:
        return {};
    }
}

QString tabTitle(qint64 tab, const KeyValueFile &defaults) {
    return tabTitle(tab, storedText(defaults, kSatelliteNameKey), storedText(defaults, kMusicNameKey));
}

QString tabSystemImage(qint64 tab) {
    switch (tab) {
    case kSatellite:
        return QStringLiteral("antenna.radiowaves.left.and.right");
    case kMusic:
        return QStringLiteral("music.note");
    case kFavorites:
        return QStringLiteral("star");
    case kPlex:
        return QStringLiteral("play.tv");
    case kRadio:
        return QStringLiteral("radio");
    case kCustom:
        return QStringLiteral("square.grid.2x2");
    case kFriends:
        return QStringLiteral("person.2");
    case kLibrary:
        return QStringLiteral("externaldrive.connected.to.line.below");
    default:
        return QStringLiteral("ellipsis");
    }
}

int initialTab(qint64 defaultTab, const QList<int> &visible) {
    // The range test guards the cast, as 4294967301 would narrow to 5 and could match a visible
    // custom tab.
    if (defaultTab >= 0 && defaultTab <= 7 && visible.contains(int(defaultTab))) return int(defaultTab);
    return visible.isEmpty() ? 0 : visible.first();
}

int keepActiveTabVisible(int activeTab, const QList<int> &visible) {
    if (visible.contains(activeTab)) return activeTab;
    // With no visible tab the answer is 0, although 0 is not in the list either.
    return visible.isEmpty() ? 0 : visible.first();
}

// The active tab is returned as it is, without a check that it is visible. With tabs 0, 4 and 5
// visible and 4 active, a favourite from source 1 stays on 4.
int requestedChannelTab(bool isFavorite, int sourceTab, const QList<int> &visible, int activeTab) {
    if (isFavorite && visible.contains(kFavorites)) return kFavorites;
    return visible.contains(sourceTab) ? sourceTab : activeTab;
}

bool isSortable(int tab) {
    return tab == kSatellite || tab == kMusic || tab == kFavorites || tab == kCustom;
}

bool tabOffersPaperSearch(const SearchBarInputs &in) {
    switch (in.activeTab) {
    case kSatellite:
    case kRadio:
        return true;
    case kCustom:
        return in.hasCustomChannels;
    case kLibrary:
        return in.hasLibraryServer;
    default:
        return false;
    }
}

bool searchBarVisible(const SearchBarInputs &in) {
    // In the paper look, leftover search text keeps the field up after paperSearchOpen turns
    // false, but only on a tab that offers search. The other looks ignore both inputs and show no
    // field on the radio and library tabs.
    if (in.paperLook) return tabOffersPaperSearch(in) && (in.paperSearchOpen || !in.searchTextEmpty);
    return in.activeTab == kSatellite || (in.activeTab == kCustom && in.hasCustomChannels);
}

QString searchPlaceholder(int activeTab, const QString &radioPrompt) {
    switch (activeTab) {
    case kCustom:
        return QStringLiteral("Search custom channels");
    case kRadio:
        return radioPrompt;
    case kLibrary:
        return QStringLiteral("Search songs");
    default:
        return QStringLiteral("Search channels");
    }
}

} // namespace marlune::app::tabs
