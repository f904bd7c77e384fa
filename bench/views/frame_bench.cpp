// The channel list of 50,000 rows in a real window: time to the first frame, then frame costs while it
// scrolls at 2,000 px/s for 5 s, in the Daylight and classic looks. Run under Xvfb:
//   xvfb-run -a build/bench/views/marlune_frame_bench
#include "FrameTimer.h"

#include "Marlune/lists/ChannelListModel.h"
#include "Marlune/model/Theme.h"
#include "Marlune/ui/Engine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Measures the channel list view four times, each time with a new engine, window, model and view.
// A run waits for the first swapped frame, then lets the frames drive the scroll: a swap sets the
// next list position from the elapsed time, and that change calls for another frame. FrameTimer
// listens to the same window and keeps frame costs only while it is recording.
Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)

using namespace marlune;
using namespace Qt::StringLiterals;

namespace {

// Returns false, with the component's errors printed, when the view can't be created. Needs at
// least four channels, since the fourth becomes the current one.
bool run(app::AppTheme theme, const char *name, const QList<app::Channel> &channels) {
    app::applyTheme(theme);
    QQmlEngine engine;
    ui::prepareEngine(engine);
    QQuickWindow window;
    window.resize(420, 800);
    // The clock starts here, so the first-frame figure includes filling the model and creating the
    // view.
    bench::FrameTimer timer(window);

    lists::ChannelListModel model;
    model.setChannels(channels);
    model.setXmStoreLoaded(true);
    model.setCurrentChannelId(channels[3].id);
    QQmlComponent component(&engine, QUrl(u"qrc:/Marlune/Lists/ChannelListView.qml"_s));
    QObject *object = component.createWithInitialProperties({{u"model"_s, QVariant::fromValue(&model)}});
    auto *view = qobject_cast<QQuickItem *>(object);
    if (!view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    view->setParentItem(window.contentItem());
    view->setSize(window.size());
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!timer.hasFirstFrame() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("%s: first frame of %lld rows after %.1f ms\n", name, qlonglong(channels.size()),
                timer.firstFrameMs());

    auto *list = view->property("listView").value<QQuickItem *>();
    const double start = list->property("contentY").toDouble();
    QElapsedTimer clock;
    bool done = false;
    // Queued, so the list moves from the event loop after the swap handling has returned, not
    // inside it.
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, list,
        [&] {
            if (!clock.isValid()) return;
            const double seconds = clock.nsecsElapsed() / 1e9;
            if (seconds >= 5) {
                done = true;
                return;
            }
            // Position follows time, not the frame count: at 1.5 s it is start + 3000 at any frame
            // rate, so slow frames make longer steps.
            list->setProperty("contentY", start + 2000 * seconds);
        },
        Qt::QueuedConnection);
    timer.startRecording();
    clock.start();
    // This small move asks for a frame; its swap starts the chain that the handler above keeps
    // going.
    list->setProperty("contentY", start + 1);
    while (!done && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    timer.stopRecording();
    timer.report((std::string(name) + ": scrolling 2000 px/s for 5 s").c_str());
    std::printf("%s: rows passed %.0f\n", name,
                (list->property("contentY").toDouble() - start) / view->property("rowHeight").toDouble());
    // The window's content item doesn't own the view, which must go before the model and engine it
    // uses.
    delete view;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QList<app::Channel> channels;
    channels.reserve(50000);
    for (int i = 0; i < 50000; ++i)
        channels.append({QString::number(i), u"Channel %1 with a name of some length"_s.arg(i), QString(),
                         u"Category %1"_s.arg(i % 40), u"http://host/live/%1.m3u8"_s.arg(i)});
    // The first run in a process also loads the QML types and fonts: reported as the cold start.
    bool ok = run(app::AppTheme::light, "Daylight (cold process)", channels);
    // With run on the left of &&, this look is still measured after an earlier run has failed.
    ok = run(app::AppTheme::light, "Daylight", channels) && ok;
    ok = run(app::AppTheme::classic, "classic", channels) && ok;
    ok = run(app::AppTheme::paper, "paper", channels) && ok;
    return ok ? 0 : 1;
}
