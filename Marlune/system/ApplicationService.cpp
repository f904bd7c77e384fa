/*
 * Puts the application object on the session bus and turns incoming calls into Qt signals. The
 * adaptors receive the bus calls and hand them to the service that owns them, which pulls out the
 * activation token, checks the arguments of an action and then emits. A play request is stored in
 * the bridge before its signal goes out, and a bad one is answered with an error instead. Widget
 * reloads travel the other way, from the bridge through an adaptor to the bus.
 */
#include "Marlune/system/ApplicationService.h"

#include "Marlune/platform/AppIdentity.h"
#include "Marlune/system/WidgetBridge.h"

#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppService, "marlune.system.dbus")

namespace marlune::app {

namespace {

const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

// A value of another type counts as absent; it is not converted to text.
QString text(const QVariant &value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

std::unique_ptr<ApplicationService> ApplicationService::registerOn(QDBusConnection bus, WidgetBridge &bridge,
                                                                   QString *error) {
    // Every failed step ends here: the nullptr becomes the empty unique_ptr the caller gets, and
    // the reason is logged even when no `error` was passed.
    const auto fail = [&](const QString &why) {
        if (error) *error = why;
        qCDebug(lcAppService) << "not on the session bus:" << why;
        return nullptr;
    };
    if (!bus.isConnected()) return fail(QStringLiteral("no session bus"));
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<ApplicationService> service(new ApplicationService(bus, bridge));
    const QString path = QLatin1String(identity::kObjectPath);
    // The object is there before the name: a call queued for the name finds it at once.
    if (!bus.registerObject(path, service.get(), QDBusConnection::ExportAdaptors))
        return fail(QStringLiteral("the application object is already exported"));
    if (!bus.registerService(QLatin1String(identity::kApplicationId))) {
        bus.unregisterObject(path);
        return fail(QStringLiteral("another instance owns the name"));
    }
    return service;
}

ApplicationService::ApplicationService(QDBusConnection bus, WidgetBridge &bridge)
    : bus_(std::move(bus)), bridge_(bridge) {
    // Adaptors are found as children of the exported object, so both must exist before registerOn
    // exports it. The service is their parent and deletes them.
    new ApplicationAdaptor(this);
    auto *widgets = new WidgetsAdaptor(this);
    connect(&bridge_, &WidgetBridge::timelinesReloadRequested, widgets, &WidgetsAdaptor::TimelinesChanged);
}

// Runs before QObject deletes the child adaptors, so the object is off the bus while they still
// exist.
ApplicationService::~ApplicationService() {
    bus_.unregisterObject(QLatin1String(identity::kObjectPath));
    bus_.unregisterService(QLatin1String(identity::kApplicationId));
}

QString ApplicationService::activationToken(const QVariantMap &platformData) {
    const QString token = text(platformData.value(QStringLiteral("activation-token")));
    return token.isEmpty() ? text(platformData.value(QStringLiteral("desktop-startup-id"))) : token;
}

void ApplicationService::activateAction(const QString &action, const QVariantList &parameter,
                                        const QVariantMap &platformData, const QDBusMessage &message) {
    // The delayed-reply mark keeps Qt from sending its own empty success reply after the slot
    // returns; the error sent here is then the call's only answer.
    const auto refuse = [&](const QString &why) {
        message.setDelayedReply(true);
        bus_.send(message.createErrorReply(kInvalidArgs, why));
    };
    if (action != QLatin1String(kPlayChannelAction)) return refuse(u"Unknown action \"" + action + u'"');
    QVariant id = parameter.size() == 1 ? parameter.front() : QVariant();
    // Elements of a D-Bus variant array can arrive wrapped, so [<'abc'>] is one QDBusVariant
    // around the string "abc"; the type check below needs the inner value.
    if (id.typeId() == qMetaTypeId<QDBusVariant>()) id = id.value<QDBusVariant>().variant();
    if (id.typeId() != QMetaType::QString)
        return refuse(QStringLiteral("play-channel takes one parameter: the channel id as a string"));
    // Stored as it came, an empty id too (it is never taken), like any other request.
    bridge_.setPendingPlay(id.toString());
    // Emitted after the id is stored, so a directly connected receiver already finds it pending.
    Q_EMIT playChannelRequested(id.toString(), activationToken(platformData));
}

void ApplicationAdaptor::Activate(const QVariantMap &platformData) {
    Q_EMIT service_->activateRequested(ApplicationService::activationToken(platformData));
}

void ApplicationAdaptor::Open(const QStringList &, const QVariantMap &platformData) {
    Q_EMIT service_->activateRequested(ApplicationService::activationToken(platformData));
}

void ApplicationAdaptor::ActivateAction(const QString &action, const QVariantList &parameter,
                                        const QVariantMap &platformData, const QDBusMessage &message) {
    service_->activateAction(action, parameter, platformData, message);
}

} // namespace marlune::app

#include "moc_ApplicationService.cpp"
