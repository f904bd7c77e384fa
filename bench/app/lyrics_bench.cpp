// Reading the lyrics out of a song page: a page as the site sends it beside hostile ones, each at
// two sizes, so the time per element shows whether the scan stays linear.
#include "Marlune/metadata/GeniusLyrics.h"

#include <benchmark/benchmark.h>

using namespace marlune::app;
using namespace Qt::StringLiterals;

namespace {

const QString kMarker = u"<div data-lyrics-container=\"true\" class=\"Lyrics__Container\">"_s;

QString repeated(const QString &piece, int times) {
    QString out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A page of `n` elements of markup around three lyrics blocks of 20 lines each.
QString normalPage(int n) {
    QString page = u"<!DOCTYPE html><html><head><title>Night Song Lyrics</title></head><body>"_s;
    page += repeated(u"<div class=\"nav\"><a href=\"/x\">Link</a><span>text</span></div>\n"_s, n / 2);
    for (int block = 0; block < 3; ++block) {
        page += kMarker + u"[Verse]<br/>"_s;
        page += repeated(
            u"Lights go down &amp; the <i>city</i> hums<br/><div class=\"ad\"><span>x</span></div>"_s, 20);
        page += u"</div>\n"_s;
    }
    page += repeated(u"<div class=\"footer\"><p>footer</p></div>\n"_s, n / 2);
    return page + u"</body></html>"_s;
}

enum Shape { Normal, UnclosedDivs, NestedDivs, OpenBrackets, SpaceRun };

QString page(Shape shape, int n) {
    switch (shape) {
    case Normal:
        return normalPage(n);
    case UnclosedDivs: // a block that never closes, full of "<div"
        return kMarker + repeated(u"<div"_s, n);
    case NestedDivs: // every "<div" opened before the first close
        return kMarker + repeated(u"<div>"_s, n) + u"a"_s + repeated(u"</div>"_s, n + 1);
    case OpenBrackets: // "<" without ">" inside a block
        return kMarker + u"a"_s + repeated(u"<"_s, n) + u"</div>"_s;
    case SpaceRun: // lyrics with a long run of blanks in the middle
        return kMarker + u"a"_s + repeated(u" "_s, n) + u"b</div>"_s;
    }
    return {};
}

void BM_GeniusPageText(benchmark::State &state, Shape shape) {
    const QString html = page(shape, int(state.range(0)));
    for (auto _ : state) {
        auto text = geniusPageText(html);
        benchmark::DoNotOptimize(text);
    }
    state.counters["KB"] = double(html.size()) * 2 / 1024;
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK_CAPTURE(BM_GeniusPageText, Normal, Normal)
    ->Arg(10000)
    ->Arg(40000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GeniusPageText, UnclosedDivs, UnclosedDivs)
    ->Arg(10000)
    ->Arg(40000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GeniusPageText, NestedDivs, NestedDivs)
    ->Arg(10000)
    ->Arg(40000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GeniusPageText, OpenBrackets, OpenBrackets)
    ->Arg(10000)
    ->Arg(40000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GeniusPageText, SpaceRun, SpaceRun)
    ->Arg(10000)
    ->Arg(40000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
