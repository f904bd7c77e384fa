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

// Localised, case-insensitive ordering of texts. Every text seen is given a rank among all texts
// seen (equal ranks for texts that compare the same), so after the first sort of a list a re-sort
// orders small integers: no collation work, no string comparisons. Main thread only.
class Collation {
public:
    explicit Collation(const QLocale &locale = QLocale());
    // Stable: texts that compare the same keep their order, in both directions. `key` maps an item
    // to its text.
    template <class T, class Key> void stableSort(QList<T> &items, SortOrder order, Key key);
    int compare(const QString &a, const QString &b) const { return collator_.compare(a, b); }
    qsizetype rememberedKeys() const { return qsizetype(ranks_.size()); }

private:
    // The rank of each text; texts seen for the first time are ranked among the others first.
    std::vector<int> ranksOf(const std::vector<const QString *> &texts);
    void rerank();
    // Sorts `items` through the permutation that orders them.
    template <class T> static void applyOrder(QList<T> &items, const std::vector<int> &order);

    QCollator collator_;
    struct Hash {
        size_t operator()(const QString &s) const noexcept { return qHash(s); }
    };
    struct Ranked {
        QCollatorSortKey key;
        int rank = -1; // -1 until ranked
    };
    std::unordered_map<QString, Ranked, Hash> ranks_;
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
// Where the satellite list shows, for its genre filter.
struct SatelliteGenreInputs {
    bool tabLayout = false;
    bool daylightLook = true;
    bool paperLook = false;
    QString macGenre;   // the genre menu's choice; empty for all genres
    QString paperGenre; // the paper chips' choice; empty for all genres
};
// The genre that narrows the satellite list: the genre menu's in the split layouts of the Daylight
// looks, the chips' on the tab layout's paper page; none elsewhere (a genre chosen in another look
// is kept but ignored).
std::optional<QString> satelliteGenre(const SatelliteGenreInputs &in);
// `listed` narrowed to the channels whose genres (grouped over all of `providerChannels`) include
// `genre` exactly; unchanged without a genre.
QList<Channel> visibleSatelliteChannels(const QList<Channel> &listed, const QList<Channel> &providerChannels,
                                        const std::optional<QString> &genre);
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
    // Read through a const view: the list may be shared with a store's, which must not be copied.
    const QList<T> &source = items;
    for (const int index : order)
        sorted.append(source[index]);
    items = std::move(sorted);
}

template <class T, class Key> void Collation::stableSort(QList<T> &items, SortOrder order, Key key) {
    if (order == SortOrder::provider || items.size() < 2) return;
    std::vector<QString> texts;
    texts.reserve(std::size_t(items.size()));
    for (const T &item : std::as_const(items))
        texts.push_back(key(item));
    std::vector<const QString *> pointers;
    pointers.reserve(texts.size());
    for (const QString &text : texts)
        pointers.push_back(&text);
    const std::vector<int> ranks = ranksOf(pointers);
    std::vector<int> indexes(texts.size());
    for (std::size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = int(i);
    if (order == SortOrder::az)
        std::stable_sort(indexes.begin(), indexes.end(),
                         [&](int a, int b) { return ranks[std::size_t(a)] < ranks[std::size_t(b)]; });
    else
        std::stable_sort(indexes.begin(), indexes.end(),
                         [&](int a, int b) { return ranks[std::size_t(a)] > ranks[std::size_t(b)]; });
    applyOrder(items, indexes);
}

} // namespace marlune::app
