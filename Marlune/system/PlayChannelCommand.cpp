/*
 * Decides whether a launch is handed to the instance that owns the app's name on the bus or goes
 * on in this process. run() and activateRunning() both go through callRunning(), which tells apart
 * a request that was taken, one that failed and no instance at all. Only the last lets this
 * process start, and only run() then leaves something behind, the pending channel id.
 */
#include "Marlune/system/PlayChannelCommand.h"

#include "Marlune/platform/AppIdentity.h"
#include "Marlune/system/ApplicationService.h"
#include "Marlune/system/WidgetBridge.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>

#include <optional>

namespace marlune::app {

namespace {

// Calls a method of the running instance's application object. nullopt: no instance answered
// (none runs, or it quit between the check and the call).
std::optional<PlayChannelCommand::Result> callRunning(QDBusConnection bus, const QString &method,
                                                      const QVariantList &arguments,
                                                      std::chrono::milliseconds timeout) {
    using Result = PlayChannelCommand::Result;
    using Outcome = PlayChannelCommand::Outcome;
    if (!PlayChannelCommand::instanceRuns(bus)) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(identity::kApplicationId), QLatin1String(identity::kObjectPath),
        QLatin1String(ApplicationService::kApplicationInterface), method);
    // Only the running instance may answer: this process is the one to start when it is gone.
    call.setAutoStartService(false);
    call.setArguments(arguments);
    // Blocks this thread for up to `timeout`. An instance that does not answer in time yields an
    // error other than the two below, so the result is Failed and no second instance starts.
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage) return Result{Outcome::Forwarded, {}};
    const QDBusError error(reply);
    // Both errors say that the name has no owner, so the caller may start the app. After any other
    // error the instance may still be there.
    if (error.type() == QDBusError::ServiceUnknown ||
        error.name() == u"org.freedesktop.DBus.Error.NameHasNoOwner")
        return std::nullopt;
    return Result{Outcome::Failed, u"The running Marlune did not take the request: " + error.message()};
}

} // namespace

bool PlayChannelCommand::instanceRuns(QDBusConnection bus) {
    // interface() is null without a connection, hence the order of the tests. If the query itself
    // fails, value() is false and no instance is assumed.
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QLatin1String(identity::kApplicationId)).value();
}

QCommandLineOption PlayChannelCommand::option() {
    return QCommandLineOption(
        QStringList{QLatin1String(kOptionName)},
        QStringLiteral("Play the channel with this id (in the running instance, if any)."),
        QStringLiteral("id"));
}

QVariantMap PlayChannelCommand::platformDataFromEnvironment() {
    QVariantMap data;
    // An unset or empty variable adds no entry, so the map may be empty.
    if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        data.insert(QStringLiteral("activation-token"), token);
    if (const QString id = qEnvironmentVariable("DESKTOP_STARTUP_ID"); !id.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), id);
    return data;
}

PlayChannelCommand::Result PlayChannelCommand::run(const QString &channelId, QDBusConnection bus,
                                                   WidgetBridge &bridge, const QVariantMap &platformData,
                                                   std::chrono::milliseconds timeout) {
    if (channelId.isEmpty()) return {Outcome::Failed, QStringLiteral("--play-channel needs a channel id")};
    // ActivateAction takes the action name, a list of parameters and the platform data. The id is
    // wrapped in a list of its own so that it travels as that second argument.
    const QVariantList arguments{QLatin1String(ApplicationService::kPlayChannelAction),
                                 QVariant(QVariantList{QVariant(channelId)}), platformData};
    if (auto handed = callRunning(bus, QStringLiteral("ActivateAction"), arguments, timeout)) return *handed;
    // Reached only when no instance answered. A forwarded or failed request leaves nothing pending
    // that a later start could play.
    bridge.setPendingPlay(channelId);
    return {Outcome::StartApp, {}};
}

PlayChannelCommand::Result PlayChannelCommand::activateRunning(QDBusConnection bus,
                                                               const QVariantMap &platformData,
                                                               std::chrono::milliseconds timeout) {
    if (auto handed = callRunning(bus, QStringLiteral("Activate"), {platformData}, timeout)) return *handed;
    return {Outcome::StartApp, {}};
}

} // namespace marlune::app
