#pragma once
// The Layout and Playback pages' stored choices, kept in the standard user defaults the main window
// reads with the same keys and defaults: section titles, the tab order, hidden tabs, the default
// tab, and the Sonos and local buffer profiles. Every change is stored at once; a change written
// through the same defaults by anyone else is followed. Main thread only.

#include "Marlune/settings/LayoutRules.h"

#include <QAbstractListModel>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marlune::app {
class KeyValueFile;
}

namespace marlune::settings {

// One row per tab of the parsed order (hidden ones too): its number, title, symbol and hidden flag.
class TabRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by LayoutSettings")
public:
    enum Role { TabRole = Qt::UserRole + 1, TitleRole, IconRole, HiddenRole };
    struct Row {
        qint64 tab = 0;
        QString title;
        QString icon;
        bool hidden = false;
        bool operator==(const Row &) const = default;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<Row> &rows() const { return rows_; }
    // Moves, changes and resets only where the rows differ.
    void update(const QList<Row> &rows);

private:
    QList<Row> rows_;
};

class LayoutSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(
        QString satelliteNameRaw READ satelliteNameRaw WRITE setSatelliteNameRaw NOTIFY namesChanged FINAL)
    Q_PROPERTY(QString musicNameRaw READ musicNameRaw WRITE setMusicNameRaw NOTIFY namesChanged FINAL)
    Q_PROPERTY(QString tabOrder READ tabOrder NOTIFY tabsChanged FINAL)
    Q_PROPERTY(QString hiddenTabs READ hiddenTabs NOTIFY tabsChanged FINAL)
    Q_PROPERTY(qint64 defaultTab READ defaultTab WRITE setDefaultTab NOTIFY tabsChanged FINAL)
    Q_PROPERTY(marlune::settings::TabRowsModel *tabRows READ tabRows CONSTANT FINAL)
    // [{title, tab, checked}]: "First section"/"First tab" (-1) then every tab of the order.
    Q_PROPERTY(QVariantList defaultTabItems READ defaultTabItems NOTIFY tabsChanged FINAL)
    Q_PROPERTY(qint64 draggingTab READ draggingTab NOTIFY draggingTabChanged FINAL)
    Q_PROPERTY(QString sonosBuffer READ sonosBuffer WRITE setSonosBuffer NOTIFY buffersChanged FINAL)
    Q_PROPERTY(QString bufferProfile READ bufferProfile WRITE setBufferProfile NOTIFY buffersChanged FINAL)
    Q_PROPERTY(QString sonosBufferLabel READ sonosBufferLabel NOTIFY buffersChanged FINAL)
    Q_PROPERTY(QString bufferProfileLabel READ bufferProfileLabel NOTIFY buffersChanged FINAL)
public:
    static constexpr auto kSonosBufferKey = "sonos_buffer";
    static constexpr auto kBufferProfileKey = "buffer_profile";

    explicit LayoutSettings(app::KeyValueFile &defaults, QObject *parent = nullptr);

    QString satelliteNameRaw() const;
    QString musicNameRaw() const;
    void setSatelliteNameRaw(const QString &text);
    void setMusicNameRaw(const QString &text);
    QString tabOrder() const;
    QString hiddenTabs() const;
    qint64 defaultTab() const;
    void setDefaultTab(qint64 tab);
    TabRowsModel *tabRows() { return &rows_; }
    QVariantList defaultTabItems() const;
    qint64 draggingTab() const { return dragging_.value_or(-1); }
    QString sonosBuffer() const;
    QString bufferProfile() const;
    void setSonosBuffer(const QString &id);
    void setBufferProfile(const QString &id);
    QString sonosBufferLabel() const;
    QString bufferProfileLabel() const;

    // Texts that follow the look ("Sections"/"Tabs" wording).
    Q_INVOKABLE QString defaultTabTitle(bool daylightLook) const;
    Q_INVOKABLE QString sectionTitle(bool satellite) const;
    Q_INVOKABLE void setTabHidden(qint64 tab, bool hidden);
    // A drag of a row's handle: begins on one tab, moves it onto each row entered, ends with the
    // drop (or when the drag is released elsewhere).
    Q_INVOKABLE void beginDrag(qint64 tab);
    Q_INVOKABLE void dragEnter(qint64 target);
    Q_INVOKABLE void endDrag(qint64 tab);
    // [{id, label, blurb, selected}] of "sonos" or "buffer".
    Q_INVOKABLE QVariantList profileOptions(const QString &kind) const;

Q_SIGNALS:
    void namesChanged();
    void tabsChanged();
    void draggingTabChanged();
    void buffersChanged();

private:
    QString text(const char *key, const QString &fallback) const;
    void setText(const char *key, const QString &value);
    void keyChanged(const QString &key);
    void refreshRows();

    app::KeyValueFile &defaults_;
    TabRowsModel rows_;
    std::optional<qint64> dragging_;
};

} // namespace marlune::settings
