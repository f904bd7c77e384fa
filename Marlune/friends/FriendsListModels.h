#pragma once
// Rows of the friends screens: the users this device follows, with their presence, and the users
// who follow it. The store hands each model its whole list after every poll, event or reload; the
// model turns the difference into removes, moves, inserts and changes keyed by the row's identity
// (device id, follower ref), so an unchanged poll result signals nothing and views keep their rows.

#include "Marlune/friends/FriendsAPI.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>

namespace marlune::app {

// The keyed list behind both models. Row must be equality-comparable.
template <class Row> class KeyedRowsModel : public QAbstractListModel {
public:
    explicit KeyedRowsModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    const QList<Row> &rows() const { return rows_; }

    void setRows(const QList<Row> &next) {
        QSet<QString> kept;
        for (const Row &row : next)
            kept.insert(keyOf(row));
        for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
            if (kept.contains(keyOf(rows_[i]))) continue;
            beginRemoveRows({}, int(i), int(i));
            rows_.removeAt(i);
            endRemoveRows();
        }
        for (qsizetype i = 0; i < next.size(); ++i) {
            const QString key = keyOf(next[i]);
            if (i >= rows_.size() || keyOf(rows_[i]) != key) {
                qsizetype from = -1;
                for (qsizetype j = i + 1; j < rows_.size() && from < 0; ++j)
                    if (keyOf(rows_[j]) == key) from = j;
                if (from < 0) {
                    beginInsertRows({}, int(i), int(i));
                    rows_.insert(i, next[i]);
                    endInsertRows();
                    continue;
                }
                beginMoveRows({}, int(from), int(from), {}, int(i));
                rows_.move(from, i);
                endMoveRows();
            }
            if (rows_[i] != next[i]) {
                rows_[i] = next[i];
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
        }
        // Left over when the old list held a key twice.
        if (rows_.size() > next.size()) {
            beginRemoveRows({}, int(next.size()), int(rows_.size() - 1));
            rows_.resize(next.size());
            endRemoveRows();
        }
    }

protected:
    virtual QString keyOf(const Row &row) const = 0;

private:
    QList<Row> rows_;
};

class FollowingListModel final : public KeyedRowsModel<friends::FollowedUser> {
    Q_OBJECT
public:
    enum Role {
        DeviceIdRole = Qt::UserRole + 1,
        ShareCodeRole,
        DisplayNameRole,
        PresenceOptInRole,
        HasPresenceRole,
        ChannelRole,     // empty without a presence
        SongTitleRole,   // empty without a presence
        SongArtistRole,  // empty without a presence
        ReportRefRole,   // ref, else the device id
        StatusTextRole,  // the row's second line
        ChannelLineRole, // the row's third line; empty when it shows none
    };
    Q_ENUM(Role)

    explicit FollowingListModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QString keyOf(const friends::FollowedUser &row) const override { return row.deviceId; }
};

class FollowersListModel final : public KeyedRowsModel<friends::Follower> {
    Q_OBJECT
public:
    enum Role { RefRole = Qt::UserRole + 1, DisplayNameRole };
    Q_ENUM(Role)

    explicit FollowersListModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QString keyOf(const friends::Follower &row) const override { return row.ref; }
};

} // namespace marlune::app
