// A library list page of 5,000 albums in a real window: the time from building its rows to the
// first frame on screen, and the cost of appending a further page of 500 albums (the repeats check,
// the model insert and the list's reaction) plus the frame that shows it. Google Benchmark with
// manual timing; run under Xvfb:
//   xvfb-run -a build/bench/library/marlune_library_page_bench
#include "FrameTimer.h"

#include "Marlune/library/MrlLibrary.h"
#include "Marlune/library/MrlRowsModel.h"
#include "Marlune/model/Theme.h"
#include "Marlune/ui/Engine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_LibraryPlugin)

using namespace marlune;
using namespace marlune::app;
using namespace Qt::StringLiterals;

namespace {

QList<MrlAlbum> albums(int first, int count) {
    QList<MrlAlbum> list;
    list.reserve(count);
    for (int i = first; i < first + count; ++i)
        list.append({u"al-%1"_s.arg(i), u"Album %1"_s.arg(i, 5, 10, QLatin1Char('0')),
                     u"Artist %1"_s.arg(i % 300), QString()});
    return list;
}

// One window showing the rows list of a model.
struct Page {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<bench::FrameTimer> timer;
    MrlRowsModel rows;
    QQuickItem *view = nullptr;

    Page() {
        ui::prepareEngine(engine);
        window.resize(420, 800);
        timer = std::make_unique<bench::FrameTimer>(window);
    }
    ~Page() { delete view; }
    bool show() {
        QQmlComponent component(&engine, QUrl(u"qrc:/Marlune/Library/MrlRowsList.qml"_s));
        view = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{u"rows"_s, QVariant::fromValue(&rows)}}));
        if (!view) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return false;
        }
        view->setParentItem(window.contentItem());
        view->setSize(window.size());
        window.show();
        return true;
    }
    // Spins the event loop until `done` holds (20 s at most).
    static bool waitFor(const std::function<bool()> &done) {
        QElapsedTimer wait;
        wait.start();
        while (!done() && wait.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    }
};

// The same page with 5,000 albums, and with none: the difference is what the rows cost the first
// frame; the rest is the window's own start (engine, GL context, shaders), the same for any view.
void BM_FirstFrameOfAlbums(benchmark::State &state) {
    const QList<MrlAlbum> list = albums(0, int(state.range(0)));
    // Where the time goes: the engine and window, building the list's items, then the first frame.
    double engineMs = 0, buildMs = 0, frameMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Page page;
        const qint64 engineDone = clock.nsecsElapsed();
        page.rows.setRows(MrlRows{list});
        if (!page.show()) {
            state.SkipWithError("the list did not load");
            return;
        }
        const qint64 built = clock.nsecsElapsed();
        if (!Page::waitFor([&] { return page.timer->hasFirstFrame(); })) {
            state.SkipWithError("no frame");
            return;
        }
        const qint64 total = clock.nsecsElapsed();
        engineMs += engineDone / 1e6;
        buildMs += (built - engineDone) / 1e6;
        frameMs += (total - built) / 1e6;
        state.SetIterationTime(total / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["engine_ms"] = engineMs / n;
    state.counters["build_ms"] = buildMs / n;
    state.counters["to_frame_ms"] = frameMs / n;
}
BENCHMARK(BM_FirstFrameOfAlbums)
    ->Arg(0)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_AppendAPageOf500ToAlbumsShown(benchmark::State &state) {
    Page page;
    QSet<QString> shown;
    QList<MrlAlbum> first = albums(0, 5000);
    for (const MrlAlbum &a : first)
        shown.insert(a.id);
    page.rows.setRows(MrlRows{first});
    if (!page.show() || !Page::waitFor([&] { return page.timer->hasFirstFrame(); })) {
        state.SkipWithError("no first frame");
        return;
    }
    QQuickItem *list = page.view;
    // Scrolled to the end, where the next page is asked for.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    int next = 5000;
    double worstFrame = 0;
    for (auto _ : state) {
        const QList<MrlAlbum> answer = albums(next - 3, 500); // three repeats, as a next page may hold
        next += 497;
        page.timer->startRecording();
        QElapsedTimer clock;
        clock.start();
        page.rows.appendAlbums(unseenAlbums(answer, shown));
        const double appendMs = clock.nsecsElapsed() / 1e6;
        page.window.update();
        Page::waitFor([&] { return !page.timer->costs().empty(); });
        page.timer->stopRecording();
        const double frameMs = page.timer->costs().empty() ? 0 : page.timer->costs().front();
        worstFrame = std::max(worstFrame, frameMs);
        state.SetIterationTime((appendMs + frameMs) / 1e3);
    }
    state.counters["rows"] = page.rows.count();
    state.counters["worst_frame_ms"] = worstFrame;
}
BENCHMARK(BM_AppendAPageOf500ToAlbumsShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    app::applyTheme(app::AppTheme::light);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
