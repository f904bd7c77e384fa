/*
 * Derives the tabs' channel lists from plain inputs and holds the ranking that their name sorts
 * share. A list function first filters, by search text or favourite key, and then sorts through
 * Collation::stableSort(), which leaves the provider order untouched. Sorting turns names into
 * integer ranks: ranksOf() looks them up and calls rerank() when a new name appears. The Collation
 * passed in is the one piece of state that these functions change, and reusing it between calls is
 * what makes repeated sorts cheap.
 */
#include "Marlune/app/TabLists.h"

#include "Marlune/model/LogoCache.h"

#include <limits>

namespace marlune::app {

// Unknown or empty text becomes the provider order, so a stored value that is not recognised still
// gives a usable list.
SortOrder sortOrderFromRaw(const QString &raw) {
    if (raw == u"az") return SortOrder::az;
    if (raw == u"za") return SortOrder::za;
    return SortOrder::provider;
}

QString sortOrderRaw(SortOrder order) {
    switch (order) {
    case SortOrder::az:
        return QStringLiteral("az");
    case SortOrder::za:
        return QStringLiteral("za");
    case SortOrder::provider:
        break;
    }
    return QStringLiteral("provider");
}

Collation::Collation(const QLocale &locale) : collator_(locale) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

// Works in two passes, because ranks are final only once every text is in the map. If "apple" is 0
// and "pear" is 1, adding "banana" moves "pear" to 2. Ranks from an earlier call must therefore
// not be compared with those of a later one.
std::vector<int> Collation::ranksOf(const std::vector<const QString *> &texts) {
    std::vector<Ranked *> found;
    found.reserve(texts.size());
    bool unranked = false;
    for (const QString *text : texts) {
        auto it = ranks_.find(*text);
        if (it == ranks_.end()) it = ranks_.emplace(*text, Ranked{collator_.sortKey(*text), -1}).first;
        unranked |= it->second.rank < 0;
        found.push_back(&it->second); // nodes stay put when the map grows
    }
    if (unranked) rerank();
    std::vector<int> out;
    out.reserve(found.size());
    for (const Ranked *entry : found)
        out.push_back(entry->rank);
    return out;
}

// Numbers all remembered texts afresh, old ones included, since a new text may fall between two
// that already have ranks.
void Collation::rerank() {
    std::vector<Ranked *> all;
    all.reserve(ranks_.size());
    for (auto &[text, entry] : ranks_)
        all.push_back(&entry);
    std::sort(all.begin(), all.end(),
              [](const Ranked *a, const Ranked *b) { return a->key.compare(b->key) < 0; });
    int rank = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The rank rises only where the key differs from the one before: "Jazz", "jazz", "Rock"
        // become 0, 0, 1. Equal ranks are what let the stable sort keep such names in their
        // incoming order.
        if (i > 0 && all[i - 1]->key.compare(all[i]->key) != 0) ++rank;
        all[i]->rank = rank;
    }
}

namespace tablists {

namespace {

bool containsQuery(const QString &text, const QString &query) {
    return text.contains(query, Qt::CaseInsensitive);
}

} // namespace

QString shownName(const Channel &channel) {
    QString display = LogoCache::mcDisplayName(channel.name);
    return display.isEmpty() ? channel.name : display;
}

// Tries the name first, which needs no lookup. An empty query would match everything, so the
// caller tests for that beforehand.
bool satelliteMatches(const Channel &channel, const QString &query, const FeedLookup &lookup) {
    if (containsQuery(channel.name, query)) return true;
    if (lookup.feed && !lookup.feed->isEmpty()) {
        const auto it = lookup.feed->constFind(LogoCache::xmSlug(channel.name));
        if (it != lookup.feed->cend()) {
            if (containsQuery(it->track.title, query)) return true;
            for (const QString &artist : it->track.artists)
                if (containsQuery(artist, query)) return true;
        }
    }
    if (lookup.lookaround) {
        if (const auto entry = lookup.lookaround(channel))
            return containsQuery(entry->title, query) || containsQuery(entry->artist, query);
    }
    return false;
}

QList<Channel> satelliteChannels(const QList<Channel> &providerChannels, const QString &searchText,
                                 SortOrder order, const FeedLookup &lookup, Collation &collation) {
    QList<Channel> listed;
    if (searchText.isEmpty()) {
        listed = providerChannels;
    } else {
        listed.reserve(providerChannels.size());
        for (const Channel &channel : providerChannels)
            if (satelliteMatches(channel, searchText, lookup)) listed.append(channel);
    }
    // Provider order is not simply the order received: the filtered list is put in canonical
    // order. It returns here because stableSort() does nothing for this order.
    if (order == SortOrder::provider) return LogoCache::sxmCanonicalOrder(listed);
    collation.stableSort(listed, order, [](const Channel &c) -> const QString & { return c.name; });
    return listed;
}

std::optional<QString> satelliteGenre(const SatelliteGenreInputs &in) {
    // Mixing a member with a temporary makes the whole conditional a temporary, which the const
    // reference keeps alive until the function returns.
    const QString &genre = in.tabLayout ? (in.paperLook ? in.paperGenre : QString())
                                        : (in.daylightLook ? in.macGenre : QString());
    // No value, rather than an empty text, tells visibleSatelliteChannels() to skip grouping and
    // return the list whole.
    if (genre.isEmpty()) return std::nullopt;
    return genre;
}

QList<Channel> visibleSatelliteChannels(const QList<Channel> &listed, const QList<Channel> &providerChannels,
                                        const std::optional<QString> &genre) {
    if (!genre) return listed;
    const SxmGenres::Answer grouping = SxmGenres::group(providerChannels);
    QList<Channel> kept;
    kept.reserve(listed.size());
    for (const Channel &channel : listed) {
        const auto it = grouping.genresById.constFind(channel.id);
        // A channel with no entry in the grouping is left out whenever a genre is chosen.
        if (it != grouping.genresById.cend() && it->contains(*genre)) kept.append(channel);
    }
    return kept;
}

QList<Channel> musicChoiceChannels(const QList<Channel> &channels, SortOrder order, Collation &collation) {
    QList<Channel> listed = channels;
    collation.stableSort(listed, order, [](const Channel &c) { return LogoCache::mcDisplayName(c.name); });
    return listed;
}

QList<Channel> customChannels(const QList<Channel> &channels, const QString &searchText, SortOrder order,
                              Collation &collation) {
    QList<Channel> listed;
    if (searchText.isEmpty()) {
        listed = channels;
    } else {
        listed.reserve(channels.size());
        for (const Channel &channel : channels)
            if (containsQuery(shownName(channel), searchText)) listed.append(channel);
    }
    collation.stableSort(listed, order, shownName);
    return listed;
}

// Collects the favourites with their pool index, drops repeated ids, sorts by favourite position
// and finally by name if asked. It moves small index records around and copies channels only at
// the end, as the pool can be very large.
QList<Channel> favoriteChannels(const QList<Channel> &pool, const QStringList &favorites,
                                const QSet<QString> &favoritesSet, SortOrder order, Collation &collation) {
    if (favoritesSet.isEmpty()) return {};
    QHash<QString, int> position;
    position.reserve(favorites.size());
    // A key listed twice keeps its last position, because insert() overwrites: for A, B, A the
    // order becomes B, A.
    for (int i = 0; i < favorites.size(); ++i)
        position.insert(favorites[i], i);

    struct Placed {
        int position;
        qsizetype index; // in the pool
    };
    std::vector<Placed> placed;
    QSet<QString> candidateIds;
    for (qsizetype i = 0; i < pool.size(); ++i) {
        const QString key = channelFavoriteKey(pool[i]);
        if (!favoritesSet.contains(key)) continue;
        // A key that is in the set but missing from the ordered list gets the largest position and
        // so lands at the end.
        placed.push_back({position.value(key, std::numeric_limits<int>::max()), i});
        candidateIds.insert(pool[i].id);
    }
    // A repeated id keeps its first channel only (which may not be a favourite at all).
    QHash<QString, qsizetype> firstIndex;
    // Stops as soon as each candidate id has its first index, which often spares a walk through
    // the whole pool.
    for (qsizetype i = 0; i < pool.size() && firstIndex.size() < candidateIds.size(); ++i)
        if (candidateIds.contains(pool[i].id) && !firstIndex.contains(pool[i].id))
            firstIndex.insert(pool[i].id, i);
    // If the channels at 3 and 7 share an id and only 7 is a favourite, the first index is 3, so 7
    // is dropped and neither is listed.
    std::erase_if(placed, [&](const Placed &p) { return firstIndex.value(pool[p.index].id) != p.index; });
    // Stable, so channels with the same position stay in pool order.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &a, const Placed &b) { return a.position < b.position; });
    QList<Channel> listed;
    listed.reserve(qsizetype(placed.size()));
    for (const Placed &p : placed)
        listed.append(pool[p.index]);
    // Names that compare the same keep the favourites order set above.
    collation.stableSort(listed, order, shownName);
    return listed;
}

QString radioSearchPrompt(qint64 stationCount, const QLocale &locale) {
    // Zero and negative counts both mean that no number can be shown yet.
    if (stationCount < 1) return QStringLiteral("Search stations");
    QString count = locale.toString(stationCount);
    if (count.isEmpty()) count = QString::number(stationCount);
    return u"Search " + count + u" stations";
}

} // namespace tablists
} // namespace marlune::app
