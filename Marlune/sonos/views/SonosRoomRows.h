// The room rows of the speaker picker, one per listed speaker in the manager's order, with whether the
// room plays and whether the user ticked it. Ticks and playing marks change rows in place; a new list
// of rooms replaces the rows.
#pragma once

#include "KeyedRowsModel.h"

#include "Marlune/sonos/SonosDevice.h"

#include <QList>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace marlune::sonos::views {

struct RoomRow {
    SonosDevice device;
    bool playing = false;
    bool ticked = false;
    QString key() const { return device.id; }
    bool operator==(const RoomRow &) const = default;
};

class SonosRoomRows : public KeyedRowsModel<RoomRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SonosPickerPresenter")
public:
    enum Role { RoomIdRole = Qt::UserRole + 1, NameRole, PlayingRole, TickedRole, SubtitleRole, HintRole };
    Q_ENUM(Role)

    using KeyedRowsModel::KeyedRowsModel;

    void update(const QList<SonosDevice> &devices, const QStringList &picked, const QStringList &playing);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace marlune::sonos::views
