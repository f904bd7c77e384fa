#pragma once
// Follows the desktop's light or dark appearance for the "system" look. The desktop's preference is
// the setting "color-scheme" of the namespace "org.freedesktop.appearance" of the settings portal
// (org.freedesktop.portal.Desktop on the session bus: 1 dark, 2 light) and its SettingChanged
// signal; while the portal gives no preference (absent, or 0), the application palette decides
// (dark when its window colour is darker than its text). Every reading is handed to
// setSystemAppearanceDark and raises `styleTick`, which the root view reads so the whole window is
// recomputed with the palette current then. Main thread only.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marlune::app {

class SystemAppearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the window controller's appearance")
    Q_PROPERTY(int styleTick READ styleTick NOTIFY styleTickChanged FINAL)
    Q_PROPERTY(bool isDark READ isDark NOTIFY styleTickChanged FINAL)
public:
    static constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
    static constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
    static constexpr auto kSettingsInterface = "org.freedesktop.portal.Settings";
    static constexpr auto kAppearanceNamespace = "org.freedesktop.appearance";
    static constexpr auto kColorSchemeKey = "color-scheme";

    explicit SystemAppearance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Starts following, once: reads the palette now and asks the portal (its answer arrives later).
    void observe();
    bool isObserving() const { return observing_; }

    int styleTick() const { return styleTick_; }
    bool isDark() const { return dark_; }
    // The portal's last definite answer (none before one arrives, or while it says "no preference").
    std::optional<bool> portalDark() const { return portalDark_; }

    // 1 dark, 2 light, anything else no preference.
    static std::optional<bool> darkFromColorScheme(const QVariant &value);
    static bool paletteIsDark(const QPalette &palette);

Q_SIGNALS:
    void styleTickChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void portalSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void readPortal(const char *method);
    void applyPortalValue(const QVariant &value);
    // Hands the current reading to the theme and raises the tick.
    void publish();

    QDBusConnection bus_;
    bool observing_ = false;
    int styleTick_ = 0;
    bool dark_ = false;
    std::optional<bool> portalDark_;
};

} // namespace marlune::app
