// The `marlune` program: hands its start to a running instance (a --play-channel request, or else the
// request to show its window) and ends, so one instance runs; otherwise runs the one-time desktop
// import before any store reads settings, makes the window's stores and its controller, owns the
// app's name on the session bus, and shows the main window.
//
//   marlune [--tab-layout] [--play-channel ID]
#include "Marlune/app/AppStores.h"
#include "Marlune/app/MainWindowController.h"
#include "Marlune/app/SonosSpeakerOutput.h"
#include "Marlune/app/TabListModels.h"
#include "Marlune/lists/ChannelListModel.h"
#include "Marlune/metadata/XMRealtime.h"
#include "Marlune/model/LogoSession.h"
#include "Marlune/model/Theme.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/Paths.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/platform/SecretStore.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/VlcEngine.h"
#include "Marlune/sonos/AvahiBrowser.h"
#include "Marlune/sources/ChannelCacheFile.h"
#include "Marlune/system/ApplicationService.h"
#include "Marlune/system/DesktopImport.h"
#include "Marlune/system/MacUpdateCheck.h"
#include "Marlune/system/PlayChannelCommand.h"
#include "Marlune/system/WidgetBridge.h"
#include "Marlune/system/WindowIconChoices.h"
#include "Marlune/ui/Engine.h"
#include "Marlune/ui/SceneGraphChoice.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include <sys/signalfd.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_NowplayingPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_AppPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_PlexPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_SonosPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_FriendsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_LibraryPlugin)

using namespace marlune::app;

namespace {

// Hands this start to the instance that runs, if one does: its --play-channel request, or else the
// request to show its window. Answers the exit status when this process is done.
std::optional<int> handOverToRunningInstance(const std::optional<QString> &channelId, WidgetBridge &widgets) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const auto result = channelId ? PlayChannelCommand::run(*channelId, bus, widgets)
                                  : PlayChannelCommand::activateRunning(bus);
    if (result.outcome == PlayChannelCommand::Outcome::Forwarded) return 0;
    if (result.outcome == PlayChannelCommand::Outcome::Failed) {
        std::fprintf(stderr, "marlune: %s\n", qPrintable(result.message));
        return 2;
    }
    return std::nullopt;
}

// SIGTERM and SIGINT (logout, Ctrl+C) end the event loop, so the stores and the player close as on
// a normal quit. The signals are blocked before any thread starts and read from a descriptor.
int blockTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
}

void quitOnTerminationSignal(int descriptor, QCoreApplication &app) {
    if (descriptor < 0) return;
    auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [descriptor] {
        signalfd_siginfo info;
        while (::read(descriptor, &info, sizeof info) == sizeof info) {
        }
        QCoreApplication::quit();
    });
}

// Qt's own translations (the controls' built-in texts) for the user's language, as an application
// engine installs them; the engine keeps the translator.
void installQtTranslations(QQmlEngine &engine) {
    auto *translator = new QTranslator(&engine);
    if (translator->load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath), QStringLiteral(".qm")))
        QCoreApplication::installTranslator(translator);
}

// Qt's loading thread has the main thread start each QML plugin it imports (Qt's and Marlune's own
// modules), and waits for it: while the main thread is busy with the start-up, the window's QML would
// not load beside it at all. The imports are made here, once, before that load begins.
void importWindowModules(QQmlEngine &engine) {
    QQmlComponent imports(&engine);
    imports.setData("import QtQuick\n"
                    "import QtQuick.Controls\n"
                    "import QtQuick.Controls.Basic.impl\n"
                    "import QtQuick.Layouts\n"
                    "import QtQuick.Shapes\n"
                    "import Marlune.App\n"
                    "import Marlune.Window\n"
                    "import Marlune.Lists\n"
                    "import Marlune.Nowplaying\n"
                    "import Marlune.Sonos\n"
                    "import Marlune.Settings\n"
                    "import Marlune.Plex\n"
                    "import Marlune.Library\n"
                    "import Marlune.Friends\n"
                    "QtObject {}\n",
                    QUrl(QStringLiteral("qrc:/Marlune/App/WindowModules.qml")));
    for (const QQmlError &error : imports.errors())
        std::fprintf(stderr, "marlune: %s\n", qPrintable(error.toString()));
}

// The OpenGL probe: beside the program in the build, in its libexec folder when installed.
QString glProbeProgram() {
    const QString folder = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral("marlune-gl-probe");
    if (QFileInfo(folder + u'/' + name).isExecutable()) return folder + u'/' + name;
    return QDir::cleanPath(folder + QStringLiteral("/" MARLUNE_INSTALLED_PROBE_FOLDER "/") + name);
}

} // namespace

int main(int argc, char **argv) {
    const int signalDescriptor = blockTerminationSignals();
    QGuiApplication app(argc, argv);
    quitOnTerminationSignal(signalDescriptor, app);
    QGuiApplication::setApplicationName(QStringLiteral("Marlune"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.marlune.Marlune"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Live radio and music channels"));
    parser.addHelpOption();
    const QCommandLineOption playChannel = PlayChannelCommand::option();
    const QCommandLineOption tabLayout(QStringLiteral("tab-layout"),
                                       QStringLiteral("Show the tab layout instead of the split layouts."));
    parser.addOption(playChannel);
    parser.addOption(tabLayout);
    parser.process(app);

    WidgetBridge widgets(UserDefaults::appGroup());
    const std::optional<QString> requestedChannel =
        parser.isSet(playChannel) ? std::optional(parser.value(playChannel)) : std::nullopt;
    if (const auto status = handOverToRunningInstance(requestedChannel, widgets)) return *status;

    // The window's QML types start loading on the engine's own thread, beside the start-up below;
    // making the window then waits only for what is left. A plain engine: the application engine's
    // file selector looks up every QML file's URL again for variants that Marlune does not have.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    auto engine = std::make_unique<QQmlEngine>();
    marlune::ui::prepareEngine(*engine);
    installQtTranslations(*engine);
    importWindowModules(*engine);
    const QUrl mainFile(QStringLiteral("qrc:/Marlune/App/Main.qml"));
    auto preload = std::make_unique<QQmlComponent>(engine.get());
    preload->loadUrl(mainFile, QQmlComponent::Asynchronous);

    // The scene graph's probe (when the driver's answer is not remembered) runs beside the start-up.
    marlune::ui::SceneGraphChoice sceneGraph(glProbeProgram(), marlune::app::paths::cacheDir() +
                                                                   QStringLiteral("/scene-graph"));

    // A save killed before its rename leaves a whole copy of the file, logins included, under a
    // temporary name.
    for (const QString &file :
         {UserDefaults::standard().filePath(), UserDefaults::appGroup().filePath(),
          CloudKeyValueStore::defaultStore().filePath(), SecretStore::shared().filePath(),
          QFileInfo(UserDefaults::standard().filePath())
              .dir()
              .filePath(QLatin1String(channelcache::kFileName))})
        paths::sweepLeftoverCopies(file);

    // Before any store exists: the stores read what the import writes.
    DesktopImport::runAtStartup();

    QString busError;
    const auto service = ApplicationService::registerOn(QDBusConnection::sessionBus(), widgets, &busError);
    if (!service) {
        // Another start took the name since the check above: that one shows the window.
        if (PlayChannelCommand::instanceRuns(QDBusConnection::sessionBus()))
            if (const auto status = handOverToRunningInstance(requestedChannel, widgets)) return *status;
        std::fprintf(stderr, "marlune: not on the session bus: %s\n", qPrintable(busError));
    }

    // Tests hear what plays: libVLC writes the decoded audio to this file instead of a sound card.
    const QString testAudioFile = qEnvironmentVariable("MARLUNE_TEST_AUDIO_FILE");
    if (!testAudioFile.isEmpty())
        VlcEngine::setArguments(
            {QStringLiteral("--aout=afile"), QStringLiteral("--audiofile-file=") + testAudioFile});

    loadBundledFonts();
    // The Plex token waits for the first frame, which does not show it.
    SecretStore::shared().holdKeychain();
    HttpClient http;
    DisconnectLog disconnectLog(UserDefaults::standard(), Clock::system());
    marlune::sonos::AvahiBrowser speakerBrowser;
    const AppEnvironment environment{
        .http = http,
        .clock = Clock::system(),
        .defaults = UserDefaults::standard(),
        .cloud = CloudKeyValueStore::defaultStore(),
        .secrets = SecretStore::shared(),
        .config = RuntimeConfig::shared(),
        .players = VlcEngine::shared(),
        .disconnectLog = disconnectLog,
        .fetchArtwork = PlayerManager::artworkFetcher(http, LogoSession::shared()),
        .publishOnSessionBus = true,
        .realtime = XMRealtime::shared(),
        .random = systemRandomSource(),
        .streamServerOptions = {},
        .makeSpeakers = [&](AppStores &stores) -> std::unique_ptr<SpeakerOutput> {
            return std::make_unique<SonosSpeakerOutput>(
                SonosSpeakerOutput::Dependencies{*stores.streamServer, http, Clock::system(),
                                                 UserDefaults::standard(), disconnectLog, speakerBrowser});
        },
    };
    MacUpdateCheck updates(http, UserDefaults::standard(), Clock::system(),
                           MacUpdateCheck::Settings::fromConfig(RuntimeConfig::shared()));
    MainWindowController controller(environment, widgets,
                                    MainWindowController::Options{parser.isSet(tabLayout), {}});
    // The window and its bindings go before the objects they show.
    std::unique_ptr<QObject> root;
    const auto closeWindowFirst = qScopeGuard([&root, &engine] {
        root.reset();
        engine.reset();
    });

    // The picked window icon is on the window from its first showing.
    windowicon::applySavedDockIcon(UserDefaults::standard());
    sceneGraph.apply();
    QQmlComponent mainComponent(engine.get(), mainFile); // finishes the load begun above
    preload.reset();
    root.reset(mainComponent.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
         {QStringLiteral("updates"), QVariant::fromValue<QObject *>(&updates)}}));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        for (const QQmlError &error : mainComponent.errors())
            std::fprintf(stderr, "marlune: %s\n", qPrintable(error.toString()));
        return 1;
    }

    // After the first frame, or a while without one (a window that draws nothing).
    const auto releaseKeychain = [] { SecretStore::shared().releaseKeychain(); };
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, releaseKeychain, Qt::SingleShotConnection);
    QTimer::singleShot(2000, &app, releaseKeychain);

    // For the start-up benchmark: the monotonic time of the first frame drawn while the channel list
    // holds its channels, on standard error.
    if (qEnvironmentVariableIsSet("MARLUNE_REPORT_FIRST_LIST_FRAME")) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&controller, once] {
            if (controller.lists()->satelliteModel()->rowCount() == 0) return;
            QObject::disconnect(*once);
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "marlune: first list frame at %lld.%09ld\n",
                         static_cast<long long>(now.tv_sec), now.tv_nsec);
        });
    }

    const auto raise = [window = QPointer<QQuickWindow>(window)](const QString &activationToken) {
        if (!window) return;
        if (!activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
        window->show();
        window->raise();
        window->requestActivate();
    };
    if (service) {
        QObject::connect(service.get(), &ApplicationService::activateRequested, &app, raise);
        QObject::connect(service.get(), &ApplicationService::playChannelRequested, &app,
                         [&](const QString &, const QString &activationToken) {
                             controller.playChannelRequested();
                             raise(activationToken);
                         });
    }
    // A media applet's "show the player".
    QObject::connect(controller.stores().player.get(), &PlayerManager::raiseRequested, &app,
                     [&raise] { raise({}); });
    return app.exec();
}
