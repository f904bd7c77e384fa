// List model figures: building the model for 50,000 channels, a feed tick that changes 300 of 5,000
// rows (with the number of rows announced by dataChanged), and search filtering of 100,000 names.
#include "Marlune/lists/ChannelListModel.h"
#include "Marlune/lists/ChannelSearch.h"
#include "Marlune/model/LogoCache.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace marlune;
using namespace Qt::StringLiterals;

namespace {

// Times the list model and the search by themselves, with no window or view. The channels are
// numbered from a count, so equal counts give equal lists, and each benchmark prepares its data
// before its timed loop, which leaves the model or search call and a little bookkeeping inside it.
QList<app::Channel> makeChannels(int count) {
    QList<app::Channel> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append({QString::number(100000 + i), u"Channel %1 Hits"_s.arg(i), u"http://logos/%1.png"_s.arg(i),
                    u"Category %1"_s.arg(i % 40), u"http://host/live/u/p/%1.m3u8"_s.arg(i)});
    return out;
}

// One model serves all passes, so from the second pass on setChannels replaces a full list instead
// of filling an empty one.
void BM_ModelBuild50000(benchmark::State &state) {
    const QList<app::Channel> channels = makeChannels(50000);
    lists::ChannelListModel model;
    for (auto _ : state) {
        model.setChannels(channels);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetLabel("50000 channels");
}
BENCHMARK(BM_ModelBuild50000)->Unit(benchmark::kMillisecond);

void BM_FeedUpdate300Of5000(benchmark::State &state) {
    const QList<app::Channel> channels = makeChannels(5000);
    lists::ChannelListModel model;
    model.setChannels(channels);
    model.setXmStoreLoaded(true);
    QHash<QString, app::XMFeedEntry> a, b;
    for (int i = 0; i < channels.size(); ++i) {
        const QString slug = app::LogoCache::xmSlug(channels[i].name);
        app::XMFeedEntry entry{slug, {u"Title %1"_s.arg(i), {u"Artist %1"_s.arg(i)}}, std::nullopt};
        a.insert(slug, entry);
        // Only b gets the changed titles. Among 5,000 rows 313 are multiples of 16, so the second
        // test is needed to stop at row 4784, the 300th.
        if (i % 16 == 0 && i / 16 < 300) entry.track.title += u" (next)"_s;
        b.insert(slug, entry);
    }
    model.setNowPlaying(a); // builds the slug index once
    // Rows a window shows have their looks worked out; updates must not touch the rest.
    for (int row = 0; row < 40; ++row)
        benchmark::DoNotOptimize(model.data(model.index(row), lists::ChannelListModel::SubtitleRole));
    qint64 announced = 0;
    // Connected after the first feed is set, so that load isn't counted. Both ends of a range are
    // included: rows 16 to 16 add 1.
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex &from, const QModelIndex &to) { announced += to.row() - from.row() + 1; });
    bool flip = false;
    qint64 updates = 0;
    for (auto _ : state) {
        // The model already holds a, so the first pass sets b and the maps then alternate; setting
        // the same map twice would bring no changed titles.
        model.setNowPlaying((flip = !flip) ? b : a);
        ++updates;
    }
    state.counters["rows_announced_per_update"] = double(announced) / double(updates);
}
BENCHMARK(BM_FeedUpdate300Of5000)->Unit(benchmark::kMillisecond);

void BM_Search100000(benchmark::State &state) {
    QStringList names;
    for (const auto &c : makeChannels(100000))
        names.append(c.name);
    lists::ChannelSearch search;
    search.setNames(names);
    const QStringList keystrokes{u"c"_s,     u"ch"_s,        u"cha"_s,  u"chan"_s,
                                 u"chann"_s, u"channel 4"_s, u"hits"_s, u"9 h"_s};
    qsizetype i = 0;
    for (auto _ : state) {
        // The eight texts take turns, pass 8 going back to index 0, so the time is an average over
        // different queries.
        benchmark::DoNotOptimize(search.filter(keystrokes[i++ % keystrokes.size()]));
    }
    state.SetLabel("100000 names, one keystroke");
}
BENCHMARK(BM_Search100000)->Unit(benchmark::kMillisecond);

} // namespace
