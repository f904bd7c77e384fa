// Opening the settings window: from creating the sheet's view models and its QML to the first
// frame that shows it, in a real window already on screen (run under Xvfb:
// xvfb-run -a marlune_settings_frame_bench).
// Prints the median and worst of several openings, the first one (cold) apart.
#include "Marlune/settings/AppIconPicker.h"
#include "Marlune/settings/LayoutSettings.h"
#include "Marlune/settings/SettingsViewModel.h"

#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/ui/Engine.h"

#include "FrameTimer.h" // percentileOf

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_SettingsPlugin)

using namespace marlune;
using namespace Qt::StringLiterals;

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    app::UserDefaults defaults(dir.filePath(u"settings.json"_s));
    app::CloudKeyValueStore cloud(dir.filePath(u"cloud.json"_s));
    app::SettingsStore store(cloud, defaults);
    store.save(app::AppSettings(u"http://provider.example"_s, u"user"_s, u"pass"_s));
    app::HttpClient http;
    QQmlEngine engine;
    ui::prepareEngine(engine);

    // The settings window is a sheet over the main window: one window stays on screen and each
    // opening builds the sheet's view models and QML in it, until the frame that shows it.
    QQuickWindow window;
    window.resize(620, 760);
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    window.show();
    while (frames == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    constexpr int kOpenings = 8;
    std::vector<double> warm;
    std::vector<double> creating; // of the warm openings: view models and QML objects made
    double cold = 0;
    for (int i = 0; i < kOpenings; ++i) {
        const int framesBefore = frames;
        QElapsedTimer clock;
        clock.start();
        settings::SettingsViewModel vm({store, http});
        settings::LayoutSettings layout(defaults);
        settings::AppIconPicker icons(defaults);
        QQmlComponent component(&engine, QUrl(u"qrc:/Marlune/Settings/SettingsWindow.qml"_s));
        QObject *object =
            component.createWithInitialProperties({{u"settings"_s, QVariant::fromValue(&vm)},
                                                   {u"layout"_s, QVariant::fromValue(&layout)},
                                                   {u"iconPicker"_s, QVariant::fromValue(&icons)}});
        auto *root = qobject_cast<QQuickItem *>(object);
        if (!root) {
            for (const auto &error : component.errors())
                std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            return 1;
        }
        const double created = clock.nsecsElapsed() / 1e6;
        root->setParentItem(window.contentItem());
        root->setSize(window.size());
        while (frames == framesBefore)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double ms = clock.nsecsElapsed() / 1e6;
        if (i == 0) {
            cold = ms;
        } else {
            warm.push_back(ms);
            creating.push_back(created);
        }
        delete object;
        // Let the window draw without the sheet before the next opening.
        const int afterClose = frames;
        window.update();
        while (frames == afterClose)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    std::printf(
        "settings window to first frame: cold %.1f ms; warm median %.1f ms, worst %.1f ms (%zu openings)\n",
        cold, bench::FrameTimer::percentileOf(warm, 50), bench::FrameTimer::percentileOf(warm, 100),
        warm.size());
    std::printf("  of which creating the view models and QML objects: median %.1f ms\n",
                bench::FrameTimer::percentileOf(creating, 50));
    return 0;
}
