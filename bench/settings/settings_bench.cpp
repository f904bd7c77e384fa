// The auto-play picker's filter over 50,000 channels, one keystroke at a time: each iteration types
// the next letter of a search (or deletes one) and rebuilds both groups' rows, as the page does.
#include "Marlune/settings/AutoPlayPicker.h"

#include <benchmark/benchmark.h>

using namespace marlune;
using namespace Qt::StringLiterals;

namespace {

QList<app::Channel> channels(int count) {
    const QStringList words{u"Hits"_s, u"Classic"_s, u"Rock"_s, u"Jazz"_s,
                            u"Talk"_s, u"Country"_s, u"Vinyl"_s};
    QList<app::Channel> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        // One in ten is a Music Choice channel, the rest satellite-style names.
        const QString name =
            i % 10 == 0
                ? u"US: Music Choice %1 %2"_s.arg(words[i % words.size()]).arg(i)
                : u"%1 %2 Radio %3"_s.arg(words[i % words.size()], words[(i / 7) % words.size()]).arg(i);
        out.append({QString::number(i), name, {}, {}, u"http://s/%1"_s.arg(i)});
    }
    return out;
}

void BM_AutoPlayFilterPerKeystroke(benchmark::State &state) {
    const auto list = channels(int(state.range(0)));
    settings::AutoPlayPicker picker(list, u"17"_s, u"Satellite"_s, u"Music"_s);
    const QString typed = u"classic rock 4"_s;
    int length = 0;
    bool growing = true;
    for (auto _ : state) {
        length += growing ? 1 : -1;
        if (length == typed.size()) growing = false;
        if (length == 0) growing = true;
        picker.setSearch(typed.left(length));
        benchmark::DoNotOptimize(picker.rows()->rowCount());
    }
    state.counters["rows"] = picker.rows()->rowCount();
}
BENCHMARK(BM_AutoPlayFilterPerKeystroke)->Arg(50'000)->Unit(benchmark::kMillisecond);

void BM_AutoPlayPickerOpen(benchmark::State &state) {
    const auto list = channels(int(state.range(0)));
    for (auto _ : state) {
        settings::AutoPlayPicker picker(list, {}, u"Satellite"_s, u"Music"_s);
        benchmark::DoNotOptimize(picker.rows()->rowCount());
    }
}
BENCHMARK(BM_AutoPlayPickerOpen)->Arg(50'000)->Unit(benchmark::kMillisecond);

} // namespace
