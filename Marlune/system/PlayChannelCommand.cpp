#include "Marlune/system/PlayChannelCommand.h"

#include "Marlune/platform/AppIdentity.h"
#include "Marlune/system/ApplicationService.h"
#include "Marlune/system/WidgetBridge.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>

namespace marlune::app {

QCommandLineOption PlayChannelCommand::option() {
    return QCommandLineOption(
        QStringList{QLatin1String(kOptionName)},
        QStringLiteral("Play the channel with this id (in the running instance, if any)."),
        QStringLiteral("id"));
}

QVariantMap PlayChannelCommand::platformDataFromEnvironment() {
    QVariantMap data;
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
    const QString name = QLatin1String(identity::kApplicationId);
    const auto startWithIdPending = [&] {
        bridge.setPendingPlay(channelId);
        return Result{Outcome::StartApp, {}};
    };
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(name).value())
        return startWithIdPending();

    QDBusMessage call = QDBusMessage::createMethodCall(
        name, QLatin1String(identity::kObjectPath), QLatin1String(ApplicationService::kApplicationInterface),
        QStringLiteral("ActivateAction"));
    // Only the running instance may answer: this process is the one to start when it is gone.
    call.setAutoStartService(false);
    call << QLatin1String(ApplicationService::kPlayChannelAction) << QVariantList{QVariant(channelId)}
         << platformData;
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage) return {Outcome::Forwarded, {}};
    const QDBusError error(reply);
    // It quit between the check and the call.
    if (error.type() == QDBusError::ServiceUnknown ||
        error.name() == u"org.freedesktop.DBus.Error.NameHasNoOwner")
        return startWithIdPending();
    return {Outcome::Failed, u"The running Marlune did not take the request: " + error.message()};
}

} // namespace marlune::app
