#include "Marlune/app/TabLists.h"

#include "Marlune/model/LogoCache.h"

#include <limits>

namespace marlune::app {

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

const QCollatorSortKey &Collation::sortKey(const QString &text) {
    auto it = keys_.find(text);
    if (it == keys_.end()) it = keys_.emplace(text, collator_.sortKey(text)).first;
    return it->second;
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
        for (const Channel &channel : providerChannels)
            if (satelliteMatches(channel, searchText, lookup)) listed.append(channel);
    }
    if (order == SortOrder::provider) return LogoCache::sxmCanonicalOrder(listed);
    collation.stableSort(listed, order, [](const Channel &c) -> const QString & { return c.name; });
    return listed;
}

QList<Channel> visibleSatelliteChannels(const QList<Channel> &listed, const QList<Channel> &providerChannels,
                                        const std::optional<QString> &genre, bool daylightLook) {
    if (!daylightLook || !genre) return listed;
    const SxmGenres::Answer grouping = SxmGenres::group(providerChannels);
    QList<Channel> kept;
    for (const Channel &channel : listed) {
        const auto it = grouping.genresById.constFind(channel.id);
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
        for (const Channel &channel : channels)
            if (containsQuery(shownName(channel), searchText)) listed.append(channel);
    }
    collation.stableSort(listed, order, shownName);
    return listed;
}

QList<Channel> favoriteChannels(const QList<Channel> &pool, const QStringList &favorites,
                                const QSet<QString> &favoritesSet, SortOrder order, Collation &collation) {
    if (favoritesSet.isEmpty()) return {};
    QHash<QString, int> position;
    position.reserve(favorites.size());
    for (int i = 0; i < favorites.size(); ++i)
        position.insert(favorites[i], i);

    struct Placed {
        int position;
        const Channel *channel;
    };
    std::vector<Placed> placed;
    QSet<QString> seenIds;
    seenIds.reserve(pool.size());
    for (const Channel &channel : pool) {
        if (seenIds.contains(channel.id)) continue;
        seenIds.insert(channel.id);
        const QString key = channelFavoriteKey(channel);
        if (!favoritesSet.contains(key)) continue;
        placed.push_back({position.value(key, std::numeric_limits<int>::max()), &channel});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &a, const Placed &b) { return a.position < b.position; });
    QList<Channel> listed;
    listed.reserve(qsizetype(placed.size()));
    for (const Placed &p : placed)
        listed.append(*p.channel);
    collation.stableSort(listed, order, shownName);
    return listed;
}

QString radioSearchPrompt(qint64 stationCount, const QLocale &locale) {
    if (stationCount < 1) return QStringLiteral("Search stations");
    QString count = locale.toString(stationCount);
    if (count.isEmpty()) count = QString::number(stationCount);
    return u"Search " + count + u" stations";
}

} // namespace tablists
} // namespace marlune::app
