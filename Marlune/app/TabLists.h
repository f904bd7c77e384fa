#pragma once
// The channel list of each tab, derived from the stores' current contents and three pieces of window
// state (search text, Daylight genre, sort order). Pure functions: a list is worked out again when an
// input changes. Search is case-insensitive containment (accents count, the text is used as typed);
// name orders use the locale's case-insensitive collation and are stable, so "za" is not "az"
// reversed. Core answers (display names, slugs, canonical order, genres) come from the process-wide
// memos of LogoCache and SxmGenres.

#include "Marlune/model/Records.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <unordered_map>

namespace marlune::app {

enum class SortOrder { provider, az, za };
inline constexpr auto kSortOrderKey = "sortOrder";
// "az" and "za"; any other text is the provider order.
SortOrder sortOrderFromRaw(const QString &raw);
QString sortOrderRaw(SortOrder order);

// Localised, case-insensitive ordering of texts. Sort keys are remembered per text, so after the
// first sort of a list a re-sort costs comparisons of stored keys only. Main thread only.
class Collation {
public:
    explicit Collation(const QLocale &locale = QLocale());
    // Stable: texts that compare the same keep their order, in both directions. `key` maps an item
    // to its text.
    template <class T, class Key> void stableSort(QList<T> &items, SortOrder order, Key key);
    int compare(const QString &a, const QString &b) const { return collator_.compare(a, b); }
    qsizetype rememberedKeys() const { return qsizetype(keys_.size()); }

private:
    const QCollatorSortKey &sortKey(const QString &text);
    // Sorts `items` through the permutation that orders `keys`.
    template <class T> static void applyOrder(QList<T> &items, const std::vector<int> &order);

    QCollator collator_;
    struct Hash {
        size_t operator()(const QString &s) const noexcept { return qHash(s); }
    };
    std::unordered_map<QString, QCollatorSortKey, Hash> keys_;
};

// What the satellite search reads beside the channel's name.
struct FeedLookup {
    const QHash<QString, XMFeedEntry> *feed = nullptr;                            // by satellite slug
    std::function<std::optional<SXMNowPlayingEntry>(const Channel &)> lookaround; // may be empty
};

namespace tablists {

// The name a channel is shown under: its Music Choice display name when not empty, else its name.
QString shownName(const Channel &channel);

// The query in the channel's name, else in its feed entry's title or artists, else in its
// look-around title or artist.
bool satelliteMatches(const Channel &channel, const QString &query, const FeedLookup &lookup);
// The provider channels, searched, then by name ("az"/"za") or in the satellite service's order.
QList<Channel> satelliteChannels(const QList<Channel> &providerChannels, const QString &searchText,
                                 SortOrder order, const FeedLookup &lookup, Collation &collation);
// `listed` narrowed to the channels whose genres (grouped over all of `providerChannels`) include
// `genre` exactly; unchanged without a genre or outside the Daylight looks.
QList<Channel> visibleSatelliteChannels(const QList<Channel> &listed, const QList<Channel> &providerChannels,
                                        const std::optional<QString> &genre, bool daylightLook);
// Store order, or by Music Choice display name; never searched.
QList<Channel> musicChoiceChannels(const QList<Channel> &channels, SortOrder order, Collation &collation);
// Searched and ordered by shown name.
QList<Channel> customChannels(const QList<Channel> &channels, const QString &searchText, SortOrder order,
                              Collation &collation);
// The favourite channels of `pool` (first of each id) in the favourites order, then by shown name
// for "az"/"za"; never searched.
QList<Channel> favoriteChannels(const QList<Channel> &pool, const QStringList &favorites,
                                const QSet<QString> &favoritesSet, SortOrder order, Collation &collation);
// The favourites may be dragged only while they show in the favourites order.
inline bool favoritesMovable(SortOrder order) {
    return order == SortOrder::provider;
}
// "Search stations", or "Search 1,234 stations" with the locale's grouping.
QString radioSearchPrompt(qint64 stationCount, const QLocale &locale = QLocale());

} // namespace tablists

template <class T> void Collation::applyOrder(QList<T> &items, const std::vector<int> &order) {
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const int index : order)
        sorted.append(std::move(items[index]));
    items = std::move(sorted);
}

template <class T, class Key> void Collation::stableSort(QList<T> &items, SortOrder order, Key key) {
    if (order == SortOrder::provider || items.size() < 2) return;
    std::vector<const QCollatorSortKey *> keys;
    keys.reserve(std::size_t(items.size()));
    for (const T &item : items)
        keys.push_back(&sortKey(key(item)));
    std::vector<int> indexes(std::size_t(items.size()));
    for (int i = 0; i < int(indexes.size()); ++i)
        indexes[std::size_t(i)] = i;
    const bool ascending = order == SortOrder::az;
    std::stable_sort(indexes.begin(), indexes.end(), [&](int a, int b) {
        const int c = keys[std::size_t(a)]->compare(*keys[std::size_t(b)]);
        return ascending ? c < 0 : c > 0;
    });
    applyOrder(items, indexes);
}

} // namespace marlune::app
