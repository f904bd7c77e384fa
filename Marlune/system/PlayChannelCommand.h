#pragma once
// `marlune --play-channel ID`. When an instance of the app owns its name on the session bus, the
// id is handed to it (org.freedesktop.Application.ActivateAction("play-channel", [<id>], {})) and
// this process is done. When none runs (or there is no session bus), the id is left pending in the
// app group and this process goes on to start the app, whose main window picks it up.
// A start without a channel while an instance runs asks that one to show its window instead
// (org.freedesktop.Application.Activate): one instance, one window.

#include <QCommandLineOption>
#include <QDBusConnection>
#include <QString>

#include <chrono>

namespace marlune::app {

class WidgetBridge;

class PlayChannelCommand {
public:
    enum class Outcome {
        StartApp,  // no instance runs: start this one; the id waits in the app group
        Forwarded, // the running instance has the request: exit successfully
        Failed     // bad input or the running instance refused: `message` says why; exit with an error
    };
    struct Result {
        Outcome outcome = Outcome::StartApp;
        QString message;
    };

    static constexpr auto kOptionName = "play-channel";
    static QCommandLineOption option();

    // `platformData` goes to the running instance as is; platformDataFromEnvironment() gives the
    // desktop's activation token of this launch.
    static Result run(const QString &channelId, QDBusConnection bus, WidgetBridge &bridge,
                      const QVariantMap &platformData = platformDataFromEnvironment(),
                      std::chrono::milliseconds timeout = std::chrono::seconds(25));
    // A start without a channel: Forwarded when a running instance took the Activate, StartApp when
    // none runs, Failed when it refused.
    static Result activateRunning(QDBusConnection bus,
                                  const QVariantMap &platformData = platformDataFromEnvironment(),
                                  std::chrono::milliseconds timeout = std::chrono::seconds(25));
    // Whether another process owns the app's name on `bus`.
    static bool instanceRuns(QDBusConnection bus);
    static QVariantMap platformDataFromEnvironment();
};

} // namespace marlune::app
