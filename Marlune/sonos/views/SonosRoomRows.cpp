/*
 * Builds one row per device by looking its id up in the playing and picked lists, then answers the
 * picker's view role by role from those rows.
 */
#include "SonosRoomRows.h"

#include "SonosViewRules.h"

namespace marlune::sonos::views {

void SonosRoomRows::update(const QList<SonosDevice> &devices, const QStringList &picked,
                           const QStringList &playing) {
    QList<RoomRow> next;
    next.reserve(devices.size());
    for (const SonosDevice &device : devices)
        next.append(RoomRow{device, playing.contains(device.id), picked.contains(device.id)});
    // The base compares ids in order, so a tick alone sends dataChanged for that row, while an
    // added, removed or moved room resets the model.
    replaceRows(std::move(next));
}

QVariant SonosRoomRows::data(const QModelIndex &index, int role) const {
    const RoomRow *row = rowAt(index);
    if (!row) return {};
    switch (role) {
    case RoomIdRole:
        return row->device.id;
    // Views that know only the standard display role get the room name too.
    case Qt::DisplayRole:
    case NameRole:
        return row->device.name;
    case PlayingRole:
        return row->playing;
    case TickedRole:
        return row->ticked;
    case SubtitleRole:
        return roomSubtitle(row->playing, row->device.groupedWith);
    case HintRole:
        return row->ticked ? QStringLiteral("Ticked") : QStringLiteral("Not ticked");
    default:
        return {};
    }
}

QHash<int, QByteArray> SonosRoomRows::roleNames() const {
    // QML delegates bind to these names, so a renamed entry breaks them without a compile error.
    return {{RoomIdRole, "roomId"}, {NameRole, "name"},         {PlayingRole, "playing"},
            {TickedRole, "ticked"}, {SubtitleRole, "subtitle"}, {HintRole, "accessibleHint"}};
}

} // namespace marlune::sonos::views

#include "moc_SonosRoomRows.cpp"
