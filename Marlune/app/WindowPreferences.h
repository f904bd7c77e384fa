#pragma once
// The main window's stored preferences, in the standard user defaults under the keys the settings
// view shares: "section_name_satellite", "section_name_music", "tabOrder", "hiddenTabs",
// "defaultTab", "sortOrder" and "lastChannelId". A missing (or mistyped) key reads as its default;
// a write stores the key at once. A key written through the same defaults object by anyone (the
// settings view) is seen at once and announced. Main thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {

class KeyValueFile;

class WindowPreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the window controller's preferences")
    Q_PROPERTY(QString satelliteNameRaw READ satelliteNameRaw WRITE setSatelliteNameRaw NOTIFY
                   sectionNamesChanged FINAL)
    Q_PROPERTY(QString musicNameRaw READ musicNameRaw WRITE setMusicNameRaw NOTIFY sectionNamesChanged FINAL)
    Q_PROPERTY(QString tabOrder READ tabOrder WRITE setTabOrder NOTIFY tabsChanged FINAL)
    Q_PROPERTY(QString hiddenTabs READ hiddenTabs WRITE setHiddenTabs NOTIFY tabsChanged FINAL)
    Q_PROPERTY(qint64 defaultTab READ defaultTab WRITE setDefaultTab NOTIFY tabsChanged FINAL)
    Q_PROPERTY(QString sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged FINAL)
    Q_PROPERTY(
        QString lastChannelId READ lastChannelId WRITE setLastChannelId NOTIFY lastChannelIdChanged FINAL)
public:
    static constexpr auto kLastChannelIdKey = "lastChannelId";

    explicit WindowPreferences(KeyValueFile &defaults, QObject *parent = nullptr);

    QString satelliteNameRaw() const;
    QString musicNameRaw() const;
    QString tabOrder() const;
    QString hiddenTabs() const;
    qint64 defaultTab() const;
    QString sortOrder() const;
    QString lastChannelId() const;

    void setSatelliteNameRaw(const QString &value);
    void setMusicNameRaw(const QString &value);
    void setTabOrder(const QString &value);
    void setHiddenTabs(const QString &value);
    void setDefaultTab(qint64 value);
    void setSortOrder(const QString &value);
    void setLastChannelId(const QString &value);

    KeyValueFile &defaults() const { return defaults_; }

Q_SIGNALS:
    void sectionNamesChanged();
    void tabsChanged();
    void sortOrderChanged();
    void lastChannelIdChanged();

private:
    QString text(const char *key, const QString &fallback) const;
    void setText(const char *key, const QString &value);
    void keyChanged(const QString &key);

    KeyValueFile &defaults_;
};

} // namespace marlune::app
