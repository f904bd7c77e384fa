// A stand-in for the running app in the session-bus tests. It does for "Play Channel" what main()
// and the main window do: handle --play-channel, own the app's name on the bus, pick up pending ids
// and play the channel through libVLC, whose audio goes to a file.
//
//   system_test_instance [--play-channel ID]
// Environment: XDG_CONFIG_HOME (its stores), MARLUNE_TEST_CHANNELS (a JSON array of channels),
// MARLUNE_TEST_AUDIO_FILE (libVLC's audio output), MARLUNE_TEST_EVENTS (a file it appends lines to:
// "READY", "HELD <id>", "PLAY <id>", "PLAYING <id>", "FORWARDED").
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/playback/VlcEngine.h"
#include "Marlune/system/ApplicationService.h"
#include "Marlune/system/PlayChannelCommand.h"
#include "Marlune/system/PlayChannelPickup.h"
#include "Marlune/system/WidgetBridge.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

using namespace marlune::app;

namespace {

void event(const QString &line) {
    QFile file(qEnvironmentVariable("MARLUNE_TEST_EVENTS"));
    if (!file.open(QIODevice::Append)) return;
    file.write((line + u'\n').toUtf8());
}

QList<Channel> readChannels() {
    QFile file(qEnvironmentVariable("MARLUNE_TEST_CHANNELS"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto parsed = json::parse(file.readAll());
    QList<Channel> channels;
    if (parsed && parsed->is_array())
        for (const Json &item : *parsed)
            channels.append(item.get<Channel>());
    return channels;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption playChannel = PlayChannelCommand::option();
    parser.addOption(playChannel);
    parser.process(app);

    WidgetBridge bridge(UserDefaults::appGroup());
    if (parser.isSet(playChannel)) {
        const auto result =
            PlayChannelCommand::run(parser.value(playChannel), QDBusConnection::sessionBus(), bridge);
        if (result.outcome == PlayChannelCommand::Outcome::Forwarded) {
            event(QStringLiteral("FORWARDED"));
            return 0;
        }
        if (result.outcome == PlayChannelCommand::Outcome::Failed) {
            std::fprintf(stderr, "%s\n", qPrintable(result.message));
            return 2;
        }
    }
    QString error;
    const auto service = ApplicationService::registerOn(QDBusConnection::sessionBus(), bridge, &error);
    if (!service) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }

    VlcEngine::setArguments({QStringLiteral("--aout=afile"),
                             u"--audiofile-file=" + qEnvironmentVariable("MARLUNE_TEST_AUDIO_FILE"),
                             QStringLiteral("--quiet")});
    DisconnectLog log(UserDefaults::standard(), Clock::system());
    PlayerManager engine(PlayerManager::Dependencies{VlcEngine::shared(), Clock::system(), log, {}, false});
    const QList<Channel> channels = readChannels();
    PlayChannelPickup pickup(bridge);

    const auto pickUp = [&] {
        if (const auto channel = pickup.pickUp(channels)) {
            event(u"PLAY " + channel->id);
            engine.play(*channel);
        } else if (pickup.heldId()) {
            event(u"HELD " + *pickup.heldId());
        }
    };
    QObject::connect(service.get(), &ApplicationService::playChannelRequested, &app, [&] {
        pickup.requestArrived();
        pickUp();
    });
    QString reported;
    const auto reportPlaying = [&] {
        const QString now =
            engine.isPlaying() && engine.currentChannel() ? engine.currentChannel()->id : QString();
        if (now != reported && !now.isEmpty()) event(u"PLAYING " + now);
        reported = now;
    };
    QObject::connect(&engine, &PlayerManager::isPlayingChanged, &app, reportPlaying);
    QObject::connect(&engine, &PlayerManager::currentChannelChanged, &app, reportPlaying);

    event(QStringLiteral("READY"));
    pickUp(); // the main window's first showing
    return app.exec();
}
