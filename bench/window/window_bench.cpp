// Main window figures:
// - every tab's list derived for 10,000 provider channels (plus Music Choice, custom and favourites)
//   with a search and each sort order, and how many core calls that takes once warm (none);
// - a burst of three feed-map changes over 10,000 published rows: the controller's work and the rows
//   announced as changed;
// - start-up from a 50,000-channel cache: the controller and its stores made, the channel load, and
//   every tab's list published.
#include "Marlune/app/MainWindowController.h"
#include "Marlune/app/TabListModels.h"
#include "Marlune/app/TabLists.h"
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/metadata/XMRealtime.h"
#include "Marlune/model/AppSettings.h"
#include "Marlune/model/CoreBridge.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/platform/SecretStore.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/system/WidgetBridge.h"

#include "marlune.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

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
    benchmark::DoNotOptimize(tablists::visibleSatelliteChannels(satellite, lineup.provider, std::nullopt));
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

// --- the controller with its real stores ---

class NoPlayers final : public MediaPlayerFactory {
public:
    std::unique_ptr<MediaPlayer> create(const QUrl &, const QStringList &) override { return nullptr; }
};

// A private home for the stores: a playlist (at an address nothing listens on) whose channel cache
// holds `channelCount` channels.
struct ControllerHome {
    static inline const QString kPlaylistURL = u"http://127.0.0.1:9/channels.m3u"_s;
    QTemporaryDir dir;
    HttpClient http;
    UserDefaults defaults{dir.filePath(u"settings.json"_s)};
    UserDefaults appGroup{dir.filePath(u"group.json"_s)};
    CloudKeyValueStore cloud{dir.filePath(u"cloud.json"_s)};
    SecretStore secrets{SecretStore::Backend::File, dir.path()};
    RuntimeConfig config;
    NoPlayers players;
    DisconnectLog disconnectLog{defaults, Clock::system()};
    XMRealtime realtime{http, Clock::system(), config, [] { return 0.5; }};
    WidgetBridge widgets{appGroup};

    explicit ControllerHome(int channelCount) {
        SettingsStore settings(cloud, defaults, &secrets);
        // A playlist source: its load publishes the cache and fetches no guides.
        AppSettings playlist(kPlaylistURL, {}, {});
        playlist.primarySourceType = SourceType::m3u;
        settings.save(playlist);
        ChannelStore store(settings, http, defaults, Clock::system());
        store.saveChannelCache(channels({}, channelCount, {}), kPlaylistURL);
    }
    AppEnvironment environment() {
        return AppEnvironment{.http = http,
                              .clock = Clock::system(),
                              .defaults = defaults,
                              .cloud = cloud,
                              .secrets = secrets,
                              .config = config,
                              .players = players,
                              .disconnectLog = disconnectLog,
                              .fetchArtwork = {},
                              .publishOnSessionBus = false,
                              .realtime = realtime,
                              .random = [] { return 0.5; },
                              .streamServerPort = 0};
    }
};

// From nothing to every tab's list published, with 50,000 channels in the channel cache.
void BM_StartupFromCacheToListsPublished_50k(benchmark::State &state) {
    constexpr int kChannels = 50000;
    ControllerHome home(kChannels);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        MainWindowController controller(home.environment(), home.widgets, {});
        QCoro::waitFor(controller.stores().channelStore->load());
        QCoreApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (controller.lists()->satelliteModel()->rowCount() != kChannels) {
            state.SkipWithError("the satellite list was not published");
            break;
        }
        state.SetIterationTime(seconds); // tearing the stores down is not start-up
    }
}
BENCHMARK(BM_StartupFromCacheToListsPublished_50k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Three feed updates in a row over 10,000 published rows, each changing the songs of 20 channels:
// the store's apply and everything the controller and its lists do in answer.
void BM_FeedBurstOver10kRows(benchmark::State &state) {
    ControllerHome home(kProviderChannels);
    MainWindowController controller(home.environment(), home.widgets, {});
    QCoro::waitFor(controller.stores().channelStore->load());
    QCoreApplication::processEvents();
    const QList<Channel> &shown = controller.lists()->satelliteChannels();
    if (shown.size() != kProviderChannels) {
        state.SkipWithError("the satellite list was not published");
        return;
    }
    long changedRows = 0;
    QObject::connect(controller.lists()->satelliteModel(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &top, const QModelIndex &bottom) {
                         changedRows += bottom.row() - top.row() + 1;
                     });
    XMPlaylistStore &feed = *controller.stores().xmStore;
    XMPlaylistStore::EntryMap entries;
    int round = 0;
    long bursts = 0;
    for (auto _ : state) {
        for (int tick = 0; tick < 3; ++tick, ++round) {
            for (int i = 0; i < 20; ++i) {
                const Channel &channel = shown[(round * 20 + i) * 7 % kProviderChannels];
                entries.insert(LogoCache::xmSlug(channel.name),
                               XMFeedEntry{u"x"_s, XMTrack{u"Song "_s + QString::number(round), {u"A"_s}},
                                           std::nullopt});
            }
            feed.apply(entries, true);
        }
        QCoreApplication::processEvents();
        ++bursts;
    }
    state.counters["rows_changed_per_burst"] = double(changedRows) / double(bursts);
}
BENCHMARK(BM_FeedBurstOver10kRows)->Unit(benchmark::kMillisecond);

} // namespace
