#pragma once
// The auto-play channel picker: every channel the app knows in two groups (Music Choice channels by
// their display name, all others by their name), filtered by a search text as typed (a
// case-insensitive substring of the display name), under a "None" row, with the chosen id checked.
// Each channel's class and display name are worked out once when the channels are given, so a
// keystroke costs one pass of substring tests. The rows are one list: the "None" row, then each
// non-empty group as a header row followed by its channels.

#include "Marlune/model/Records.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace marlune::settings {

class AutoPlayRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AutoPlayPicker")
public:
    enum Role { KindRole = Qt::UserRole + 1, ChannelIdRole, NameRole, CheckedRole };
    enum class Kind { none, header, channel };
    struct Row {
        Kind kind = Kind::channel;
        QString id;
        QString name;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<Row> rows, const QString &selection);
    void setSelection(const QString &selection);
    const QList<Row> &rows() const { return rows_; }

private:
    QList<Row> rows_;
    QString selection_;
};

class AutoPlayPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged FINAL)
    Q_PROPERTY(QString selection READ selection NOTIFY selectionChanged FINAL)
    Q_PROPERTY(marlune::settings::AutoPlayRowsModel *rows READ rows CONSTANT FINAL)
public:
    // `satelliteTitle` and `musicTitle` head the two groups (the section names).
    AutoPlayPicker(const QList<app::Channel> &channels, QString selection, QString satelliteTitle,
                   QString musicTitle, QObject *parent = nullptr);

    QString search() const { return search_; }
    void setSearch(const QString &text);
    QString selection() const { return selection_; }
    AutoPlayRowsModel *rows() { return &rows_; }

    // The ids of a group's channels matching the search, in the given order.
    QStringList matching(bool musicChoice) const;

    // Picks a channel id ("" for none): `chosen` carries it to the store, then the page closes.
    Q_INVOKABLE void choose(const QString &id);

Q_SIGNALS:
    void searchChanged();
    void selectionChanged();
    void chosen(const QString &id);

private:
    struct Entry {
        QString id;
        QString displayName;
        bool musicChoice = false;
    };
    void refilter();

    QList<Entry> entries_;
    QString satelliteTitle_;
    QString musicTitle_;
    QString search_;
    QString selection_;
    AutoPlayRowsModel rows_;
};

} // namespace marlune::settings
