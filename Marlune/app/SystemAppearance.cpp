/*
 * Works out whether the desktop is dark and tells the theme, from two inputs: the portal's colour
 * scheme and the application palette. observe() is the way in: it publishes a palette reading at
 * once, then subscribes to portal changes and asks for the current value without blocking. The
 * reply and later signals both end in applyPortalValue(), which stores the answer in portalDark_
 * and calls publish(). While that optional holds a value the palette is ignored; once it is empty
 * the palette decides again.
 */
#include "Marlune/app/SystemAppearance.h"

#include "Marlune/model/Theme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>

namespace marlune::app {

namespace {

// The portal's Read wraps the value in a second variant; ReadOne does not.
QVariant unwrap(QVariant value) {
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

SystemAppearance::SystemAppearance(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)) {
    qRegisterMetaType<QDBusVariant>(); // an argument of the SettingChanged slot
}

std::optional<bool> SystemAppearance::darkFromColorScheme(const QVariant &value) {
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    if (!ok) return std::nullopt;
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

bool SystemAppearance::paletteIsDark(const QPalette &palette) {
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void SystemAppearance::observe() {
    if (observing_) return;
    observing_ = true;
    if (qApp) qApp->installEventFilter(this);
    // Comes before the bus check so that a session without a bus still gets a palette reading.
    publish();
    if (!bus_.isConnected()) return;
    // Subscribes before reading, so a change made while the read is under way is still delivered.
    bus_.connect(QLatin1String(kPortalService), QLatin1String(kPortalPath), QLatin1String(kSettingsInterface),
                 QStringLiteral("SettingChanged"), this,
                 SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    readPortal("ReadOne");
}

void SystemAppearance::readPortal(const char *method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                       QLatin1String(kSettingsInterface), QLatin1String(method));
    call << QLatin1String(kAppearanceNamespace) << QLatin1String(kColorSchemeKey);
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    const bool readOne = qstrcmp(method, "ReadOne") == 0;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, readOne](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // The fallback runs at most once: the second call has readOne false, so a failing Read
        // leaves portalDark_ as it was.
        if (reply.isError()) {
            // Portals before version 2 only have Read.
            if (readOne && reply.error().type() == QDBusError::UnknownMethod) readPortal("Read");
            return;
        }
        applyPortalValue(reply.value().variant());
    });
}

void SystemAppearance::portalSettingChanged(const QString &nameSpace, const QString &key,
                                            const QDBusVariant &value) {
    if (nameSpace != QLatin1String(kAppearanceNamespace) || key != QLatin1String(kColorSchemeKey)) return;
    applyPortalValue(value.variant());
}

void SystemAppearance::applyPortalValue(const QVariant &value) {
    // An answer of 0 empties the optional, so going from dark to no preference returns to the
    // palette.
    portalDark_ = darkFromColorScheme(value);
    publish();
}

bool SystemAppearance::eventFilter(QObject *watched, QEvent *event) {
    // A filter on the application object also sees events bound for other objects, hence the test
    // of watched.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !portalDark_) publish();
    return QObject::eventFilter(watched, event);
}

void SystemAppearance::publish() {
    dark_ = portalDark_ ? *portalDark_ : paletteIsDark(QGuiApplication::palette());
    setSystemAppearanceDark(dark_);
    // Raised even when dark_ stays the same, since a new palette can bring other colours that are
    // just as dark.
    ++styleTick_;
    Q_EMIT styleTickChanged();
}

} // namespace marlune::app

#include "moc_SystemAppearance.cpp"
