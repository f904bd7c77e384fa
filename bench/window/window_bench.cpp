// Main window figures:
// - every tab's list derived for 10,000 provider channels (plus Music Choice, custom and favourites)
//   with a search and each sort order, and how many core calls that takes once warm (none);
#include "Marlune/app/TabLists.h"
#include "Marlune/model/CoreBridge.h"
#include "Marlune/model/LogoCache.h"

#include "marlune.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <atomic>

using namespace marlune::app;
using namespace Qt::StringLiterals;

namespace {

constexpr int kProviderChannels = 10000;

std::atomic<long> coreCalls{0};

char *countingDispatch(const char *method, const char *params, std::int32_t *code) {
    ++coreCalls;
    return marlune_dispatch(method, params, code);
}

// Counts core calls while it lives.
struct CountCoreCalls {
    CountCoreCalls() {
        coreCalls = 0;
        CoreBridge::setEntryPointsForTesting({&countingDispatch, &marlune_free_string});
    }
    ~CountCoreCalls() { CoreBridge::setEntryPointsForTesting(CoreBridge::defaultEntryPoints()); }
};

QList<Channel> channels(const QString &prefix, int count, const QString &namePrefix) {
    static const char *const kWords[] = {"Hits", "Rock",  "Jazz",  "Classic", "Country", "Talk",  "Pop",
                                         "Soul", "Blues", "Dance", "Indie",   "Metal",   "Latin", "Folk"};
    QList<Channel> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = namePrefix + QLatin1String(kWords[i % 14]) + u' ' + QString::number(i);
        out.append(Channel{prefix + QString::number(i), name,
                           u"http://logos.example.com/"_s + QString::number(i), u"Group"_s,
                           u"http://streams.example.com/"_s + QString::number(i)});
    }
    return out;
}

struct Lineup {
    QList<Channel> provider = channels({}, kProviderChannels, {});
    QList<Channel> musicChoice = channels(u"mc"_s, 300, u"US: Music Choice "_s);
    QList<Channel> custom = channels(u"cst-"_s, 500, u"My "_s);
    QHash<QString, XMFeedEntry> feed;
    QStringList favorites;
    QSet<QString> favoritesSet;
    QList<Channel> pool; // the favourites pool: every source in the window's order
    Lineup() {
        pool << provider << musicChoice << custom;
        for (int i = 0; i < kProviderChannels; i += 3)
            feed.insert(
                LogoCache::xmSlug(provider[i].name),
                XMFeedEntry{u"x"_s, XMTrack{u"Song "_s + QString::number(i), {u"Artist"_s}}, std::nullopt});
        for (int i = 0; i < kProviderChannels; i += 50)
            favorites.append(channelFavoriteKey(provider[i]));
        favoritesSet = QSet<QString>(favorites.cbegin(), favorites.cend());
    }
};

void deriveAll(const Lineup &lineup, const QString &search, SortOrder order, Collation &collation) {
    const FeedLookup lookup{&lineup.feed, {}};
    const QList<Channel> satellite =
        tablists::satelliteChannels(lineup.provider, search, order, lookup, collation);
    benchmark::DoNotOptimize(
        tablists::visibleSatelliteChannels(satellite, lineup.provider, std::nullopt, true));
    benchmark::DoNotOptimize(tablists::musicChoiceChannels(lineup.musicChoice, order, collation));
    benchmark::DoNotOptimize(tablists::customChannels(lineup.custom, search, order, collation));
    benchmark::DoNotOptimize(
        tablists::favoriteChannels(lineup.pool, lineup.favorites, lineup.favoritesSet, order, collation));
}

// Every tab's list with the search "a" (it matches most names) and one sort order, warm.
void BM_DeriveEveryTabList_10k(benchmark::State &state) {
    static const Lineup lineup;
    const SortOrder order = SortOrder(state.range(0));
    Collation collation(QLocale(QLocale::English, QLocale::UnitedStates));
    deriveAll(lineup, u"a"_s, order, collation); // warm-up: display names, slugs, sort keys, order
    CountCoreCalls count;
    for (auto _ : state)
        deriveAll(lineup, u"a"_s, order, collation);
    state.counters["core_calls_per_derivation"] = double(coreCalls) / double(state.iterations());
}
BENCHMARK(BM_DeriveEveryTabList_10k)
    ->Arg(int(SortOrder::provider))
    ->Arg(int(SortOrder::az))
    ->Arg(int(SortOrder::za))
    ->Unit(benchmark::kMillisecond);

} // namespace
