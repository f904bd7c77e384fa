// The main window's views in a real window (1600 x 1000, Daylight three-column layout) with 5,000
// channels in each of the satellite, Music Choice, favourites and radio lists: the time from a tab
// change to the next swapped frame, then the CPU the idle window uses (nothing playing, nothing
// changing) over 5 s. The scene graph is chosen as the app chooses it (the software one where the
// OpenGL driver draws on the CPU, as under Xvfb). Run under Xvfb:
//   xvfb-run -a build/bench/window/marlune_tab_switch_bench
#include "../views/FrameTimer.h"

#include "Marlune/lists/ChannelListModel.h"
#include "Marlune/model/Theme.h"
#include "Marlune/ui/Engine.h"
#include "Marlune/ui/SceneGraphChoice.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <cstdio>

// Loads the window's QML into a plain QQuickWindow, with one list model per tab, and measures it
// in two stages. First it steps through the tabs by setting a property on the window's state
// object and times each change up to the next swap; then it leaves the window alone and compares
// the process's CPU time with wall time. Pauses that run the event loop separate the stages, so
// work left over from one step is less likely to be counted in the next.
Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_NowplayingPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_WindowPlugin)

using namespace marlune;
using namespace Qt::StringLiterals;

namespace {

// User and system time of the whole process, all threads together, so a difference between two
// readings can exceed the wall time between them.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop (sleeping while nothing happens) for `ms`.
void spin(int ms) {
    // The timer can fire only once exec runs the loop, so quit can't come too early, even for a
    // very short wait.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    {
        // The scene graph must be chosen before the first QQuickWindow is shown. The temporary
        // folder starts empty, so no earlier choice is found there, and it is removed at the end
        // of this block.
        const QTemporaryDir cache;
        const QByteArray renderer =
            ui::SceneGraphChoice(QStringLiteral(MARLUNE_GL_PROBE), cache.filePath(u"scene-graph"_s)).apply();
        std::printf("OpenGL renderer: %s\n", renderer.isEmpty() ? "none" : renderer.constData());
    }
    app::applyTheme(app::AppTheme::light);
    QList<app::Channel> channels;
    for (int i = 0; i < 5000; ++i)
        channels.append(
            {u"ch-%1"_s.arg(i), u"Channel %1"_s.arg(i), QString(), u"Pop"_s, u"http://s/%1"_s.arg(i)});
    // custom is left out of the loop below and stays empty, but the view is still given a model
    // for it.
    lists::ChannelListModel satellite, music, favorites, custom, radio;
    for (auto *model : {&satellite, &music, &favorites, &radio}) {
        model->setChannels(channels);
        model->setXmStoreLoaded(true);
    }
    music.setKind(lists::ChannelListModel::Kind::MusicChoice);
    radio.setKind(lists::ChannelListModel::Kind::Radio);

    QQmlEngine engine;
    ui::prepareEngine(engine);
    QQuickWindow window;
    window.resize(1600, 1000);
    bench::FrameTimer timer(window);
    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(WINDOW_FIXTURE_QML)));
    QObject *object =
        component.createWithInitialProperties({{u"satelliteModel"_s, QVariant::fromValue(&satellite)},
                                               {u"musicChoiceModel"_s, QVariant::fromValue(&music)},
                                               {u"favoritesModel"_s, QVariant::fromValue(&favorites)},
                                               {u"customModel"_s, QVariant::fromValue(&custom)},
                                               {u"radioModel"_s, QVariant::fromValue(&radio)}});
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        for (const auto &error : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    while (!timer.hasFirstFrame())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("first frame of the window: %.1f ms (%s scene graph)\n", timer.firstFrameMs(),
                window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software"
                                                                                            : "OpenGL");
    spin(500);

    QObject *state = root->property("windowState").value<QObject *>();
    // No value equals the one before it, also from the last 0 to the 1 of the next round, so each
    // later step is a real change of tab.
    const int tabs[] = {1, 2, 4, 0};
    std::vector<double> switches;
    QElapsedTimer clock;
    for (int round = 0; round < 25; ++round) {
        for (int tab : tabs) {
            bool swapped = false;
            // Connected before the change so that its swap can't be missed. The handler refers to
            // this pass's swapped, so it must be disconnected before the pass ends.
            auto connection = QObject::connect(
                &window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; }, Qt::DirectConnection);
            clock.start();
            state->setProperty("activeTab", tab);
            // processEvents returns when nothing is pending instead of sleeping, so the wait adds
            // little to the measured time.
            while (!swapped)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            switches.push_back(clock.nsecsElapsed() / 1e6);
            QObject::disconnect(connection);
            spin(30);
        }
    }
    // 25 rounds of 4 tabs give 100 samples. percentileOf takes index 50 for the median and index
    // 99 for p99, which is the last one, so p99 and worst are the same here.
    std::printf(
        "tab switch to the next frame (5,000 channels per tab): %zu switches, median %.2f ms, p99 %.2f ms, "
        "worst %.2f ms\n",
        switches.size(), bench::FrameTimer::percentileOf(switches, 50),
        bench::FrameTimer::percentileOf(switches, 99), bench::FrameTimer::percentileOf(switches, 100));

    spin(1000);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    spin(5000);
    // Divides by the measured time, as the wait can run past 5 s: 0.05 s of CPU over 5 s prints
    // 1.00%.
    std::printf("idle window: %.2f%% of one core\n",
                100.0 * (cpuSeconds() - cpuBefore) / (idle.elapsed() / 1000.0));
    // The window's content item doesn't own root, so it is deleted here, while the models and the
    // engine still exist.
    delete root;
    return 0;
}
