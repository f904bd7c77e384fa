/*
 * Feeds the rooms volume button and its sheet from the manager's published volumes, and sends
 * slider changes back. Manager signals rebuild the rows and emit changed; a change of the
 * session's rooms also goes through sessionChanged, which may ask the sheet to close. A drag runs
 * as beginDrag, any number of moves, then the matching end call, and editing_ holds back the
 * periodic re-read in between. That re-read is a coroutine tied to a generation number, which
 * showing and hiding the sheet both advance.
 */
#include "SonosRoomsVolume.h"

#include "QuietTask.h"
#include "SonosViewRules.h"

#include "Marlune/sonos/SonosManager.h"

namespace marlune::sonos::views {

using namespace std::chrono_literals;

namespace {

constexpr auto kRefreshInterval = 4s;

} // namespace

void SonosRoomVolumeRows::update(const SonosManager *manager) {
    QList<RoomVolumeRow> next;
    if (manager) {
        for (const SonosDevice &room : manager->sessionRooms())
            next.append(RoomVolumeRow{room.id, room.name, manager->roomVolumes().value(room.id, 0.0)});
    }
    replaceRows(std::move(next));
}

QVariant SonosRoomVolumeRows::data(const QModelIndex &index, int role) const {
    const RoomVolumeRow *row = rowAt(index);
    if (!row) return {};
    switch (role) {
    case RoomIdRole:
        return row->id;
    case Qt::DisplayRole:
    case NameRole:
        return row->name;
    case VolumeRole:
        return row->volume;
    case VolumeTextRole:
        return volumeText(row->volume);
    // The explicit QString gives QVariant a real string even where + yields a string builder
    // expression.
    case AccessibleNameRole:
        return QString(row->name + QStringLiteral(" volume"));
    default:
        return {};
    }
}

QHash<int, QByteArray> SonosRoomVolumeRows::roleNames() const {
    return {{RoomIdRole, "roomId"},
            {NameRole, "name"},
            {VolumeRole, "volume"},
            {VolumeTextRole, "volumeText"},
            {AccessibleNameRole, "accessibleName"}};
}

SonosRoomsVolume::SonosRoomsVolume(QObject *parent) : QObject(parent), rooms_(this) {}

SonosRoomsVolume::~SonosRoomsVolume() = default;

QObject *SonosRoomsVolume::managerObject() const {
    return manager_.data();
}

void SonosRoomsVolume::setManagerObject(QObject *object) {
    auto *manager = qobject_cast<SonosManager *>(object);
    if (manager == manager_) return;
    if (manager_) disconnect(manager_, nullptr, this, nullptr);
    manager_ = manager;
    if (manager_) {
        connect(manager_, &SonosManager::sessionRoomsChanged, this, &SonosRoomsVolume::sessionChanged);
        connect(manager_, &SonosManager::roomVolumesChanged, this, &SonosRoomsVolume::managerChanged);
        connect(manager_, &SonosManager::volumeChanged, this, &SonosRoomsVolume::managerChanged);
    }
    // Sets the starting count for sessionChanged, so that giving another manager does not itself
    // ask the sheet to close.
    roomCount_ = manager_ ? manager_->sessionRooms().size() : 0;
    managerChanged();
}

void SonosRoomsVolume::managerChanged() {
    rooms_.update(manager_);
    Q_EMIT changed();
}

void SonosRoomsVolume::sessionChanged() {
    const qsizetype count = manager_ ? manager_->sessionRooms().size() : 0;
    const bool countChanged = count != roomCount_;
    roomCount_ = count;
    managerChanged();
    // Going from 2 rooms to 1 closes the sheet, 3 to 2 only refreshes it, and one room replaced by
    // another keeps it open because the count stays 1. The rows are already up to date when the
    // signal goes out.
    if (countChanged && count <= 1 && sheetShown_) Q_EMIT closeRequested();
}

bool SonosRoomsVolume::showsButton() const {
    return manager_ && manager_->sessionRooms().size() >= 2;
}

double SonosRoomsVolume::groupVolume() const {
    return manager_ ? manager_->volume() : 0.0;
}

QString SonosRoomsVolume::groupVolumeText() const {
    return volumeText(groupVolume());
}

void SonosRoomsVolume::showSheet() {
    if (sheetShown_) return;
    sheetShown_ = true;
    Q_EMIT changed();
    // The first showing runs as generation 1; hiding makes it 2 and showing again 3, so a loop
    // still asleep with 1 ends when it wakes and never runs beside the new one.
    refreshLoop(++sheetGeneration_);
}

void SonosRoomsVolume::hideSheet() {
    if (!sheetShown_) return;
    sheetShown_ = false;
    // If the sheet goes away in the middle of a drag, a flag left set would block the re-reads of
    // the next showing.
    editing_ = false;
    ++sheetGeneration_;
    Q_EMIT changed();
}

QCoro::Task<> SonosRoomsVolume::refreshLoop(quint64 generation) {
    const QPointer<SonosRoomsVolume> self(this);
    while (self && generation == sheetGeneration_) {
        // A read while the user drags would move the slider under the pointer.
        if (!editing_ && manager_) {
            const QPointer<SonosManager> manager = manager_;
            try {
                co_await manager->refreshVolumes();
            } catch (...) {
            }
            // During the read the object may have been deleted or the sheet hidden; clock_ below
            // is a member, so this must be checked first.
            if (!self || generation != sheetGeneration_) co_return;
        }
        // The pause also follows a turn that skipped its read because of a drag or a missing
        // manager; without it the loop would spin and block the main thread.
        co_await clock_->sleepFor(kRefreshInterval);
    }
}

void SonosRoomsVolume::beginDrag() {
    if (editing_) return;
    editing_ = true;
    Q_EMIT changed();
}

void SonosRoomsVolume::moveGroup(double value) {
    if (manager_) manager_->setPublishedVolume(value);
}

void SonosRoomsVolume::endGroupDrag() {
    editing_ = false;
    Q_EMIT changed();
    // Sends the value that moveGroup last published, so the slider need not pass it again. The
    // task is not awaited.
    if (manager_) awaitQuietly(manager_->setVolume(manager_->volume()));
}

void SonosRoomsVolume::moveRoom(const QString &roomId, double value) {
    if (!manager_) return;
    // The manager takes the whole map, so a copy is changed at one room and the other rooms keep
    // their volumes.
    QMap<QString, double> volumes = manager_->roomVolumes();
    volumes.insert(roomId, value);
    manager_->setRoomVolumes(volumes);
}

void SonosRoomsVolume::endRoomDrag(const QString &roomId) {
    editing_ = false;
    Q_EMIT changed();
    if (manager_) awaitQuietly(manager_->setRoomVolume(roomId, manager_->roomVolumes().value(roomId, 0.0)));
}

} // namespace marlune::sonos::views

namespace marlune::sonos::views {

// QML cannot read the plain struct, so it gets a map; the thumb size goes along so that the
// drawing uses the same size as the calculation.
QVariantMap SonosSlider::geometry(double width, double value) const {
    const SliderGeometry g = sliderGeometry(width, value);
    return {{QStringLiteral("thumbX"), g.thumbX},
            {QStringLiteral("fillWidth"), g.fillWidth},
            {QStringLiteral("thumb"), kSliderThumb}};
}

double SonosSlider::valueAt(double x, double width) const {
    return sliderValueAt(x, width);
}

} // namespace marlune::sonos::views

#include "moc_SonosRoomsVolume.cpp"
