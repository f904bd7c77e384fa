#pragma once
// The window's small controls beside the lists: the sort order (menu and sheet), the satellite
// genre of the Daylight looks, the switch between the primary and the secondary provider, and the
// settings button. What shows, with which symbol and title, follows the active tab, the look and
// the settings. Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace marlune::app {

class ChannelStore;
class SettingsReactions;
class SettingsStore;
class WindowPreferences;
class WindowState;

class WindowControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the window controller's controls")
    Q_PROPERTY(bool secondaryServerVisible READ secondaryServerVisible NOTIFY changed FINAL)
    Q_PROPERTY(QString secondaryServerSymbol READ secondaryServerSymbol NOTIFY changed FINAL)
    Q_PROPERTY(bool genreMenuVisible READ genreMenuVisible NOTIFY changed FINAL)
    Q_PROPERTY(QString genreTitle READ genreTitle NOTIFY changed FINAL)
    Q_PROPERTY(QStringList genreOptions READ genreOptions NOTIFY changed FINAL)
    Q_PROPERTY(bool sortVisible READ sortVisible NOTIFY changed FINAL)
    Q_PROPERTY(QString sortMenuSymbol READ sortMenuSymbol NOTIFY changed FINAL)
    Q_PROPERTY(int sortIndex READ sortIndex NOTIFY changed FINAL)
    // [{value, label, symbol}] of "provider", "az", "za".
    Q_PROPERTY(QVariantList sortOrders READ sortOrders CONSTANT FINAL)
public:
    struct Sources {
        SettingsStore &settings;
        SettingsReactions &reactions;
        ChannelStore &channels;
        WindowPreferences &preferences;
        WindowState &state;
        std::function<bool()> daylightLook;
    };
    explicit WindowControls(Sources sources, QObject *parent = nullptr);

    bool secondaryServerVisible() const;
    QString secondaryServerSymbol() const;
    bool genreMenuVisible() const;
    QString genreTitle() const;
    // The genres of the satellite lineup that some provider channel has, in the lineup's order.
    QStringList genreOptions() const { return genreOptions_; }
    bool sortVisible() const;
    QString sortMenuSymbol() const;
    // The row of the stored order: 1 for "az", 2 for "za", 0 for any other text.
    int sortIndex() const;
    static QVariantList sortOrders();

    // Stores the order of a row (0, 1, 2) and closes the sort sheet.
    Q_INVOKABLE void selectSortOrder(int index);
    // A genre, or the empty text for "All genres".
    Q_INVOKABLE void selectGenre(const QString &genre);
    Q_INVOKABLE void toggleSecondaryServer();
    Q_INVOKABLE void openSettings();
    // The settings, scrolled to the personal media server's card (the library's "Open Settings").
    Q_INVOKABLE void openServerSettings();
    Q_INVOKABLE void openSortSheet();

    // The look changed (the genre menu is a Daylight control).
    void lookChanged() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    void channelsChanged();

    Sources sources_;
    QStringList genreOptions_;
};

} // namespace marlune::app
