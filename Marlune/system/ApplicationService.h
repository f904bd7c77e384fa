#pragma once
// The running app on the session bus. It owns the app's well-known name and exports the
// application object (org.freedesktop.Application), through which the desktop, `gdbus call`,
// `gapplication action` and `marlune --play-channel ID` reach it:
//   Activate(platform-data)                          -> activateRequested
//   ActivateAction("play-channel", [<id>], platform-data)
//        -> the id is left pending in the app group (so a request that arrives before the main
//           window exists is kept), then playChannelRequested
// Widget reload requests of the WidgetBridge go out as the signal TimelinesChanged(kind) of the
// interface org.marlune.Marlune.Widgets on the same object. Main thread only.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace marlune::app {

class WidgetBridge;

class ApplicationService : public QObject {
    Q_OBJECT
public:
    static constexpr auto kApplicationInterface = "org.freedesktop.Application";
    static constexpr auto kWidgetsInterface = "org.marlune.Marlune.Widgets";
    static constexpr auto kPlayChannelAction = "play-channel";

    // Exports the object on `bus` and takes the app's name; nullptr (and `error` set) when there
    // is no bus or another instance owns the name. The bridge must outlive the service.
    static std::unique_ptr<ApplicationService> registerOn(QDBusConnection bus, WidgetBridge &bridge,
                                                          QString *error = nullptr);
    ~ApplicationService() override;

    WidgetBridge &bridge() const { return bridge_; }
    // The desktop's activation token from the caller's platform data ("activation-token", else
    // "desktop-startup-id"); empty when it sent none.
    static QString activationToken(const QVariantMap &platformData);

Q_SIGNALS:
    // The desktop asks to show the window.
    void activateRequested(const QString &activationToken);
    // A channel id was left pending; the main window should pick it up now and come forward.
    void playChannelRequested(const QString &channelId, const QString &activationToken);

private:
    friend class ApplicationAdaptor;
    ApplicationService(QDBusConnection bus, WidgetBridge &bridge);
    void activateAction(const QString &action, const QVariantList &parameter, const QVariantMap &platformData,
                        const QDBusMessage &message);

    QDBusConnection bus_;
    WidgetBridge &bridge_;
};

class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(ApplicationService *service)
        : QDBusAbstractAdaptor(service), service_(service) {}
public Q_SLOTS:
    void Activate(const QVariantMap &platformData);
    // No file types are handled: opening just shows the window.
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &action, const QVariantList &parameter, const QVariantMap &platformData,
                        const QDBusMessage &message);

private:
    ApplicationService *service_;
};

class WidgetsAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.marlune.Marlune.Widgets")
public:
    explicit WidgetsAdaptor(ApplicationService *service) : QDBusAbstractAdaptor(service) {}
Q_SIGNALS:
    void TimelinesChanged(const QString &kind);
};

} // namespace marlune::app
