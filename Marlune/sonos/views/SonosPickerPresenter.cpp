/*
 * Turns the speaker manager's state and the user's ticks into what the picker displays, and passes
 * clicks on to the manager. The connected manager signals all lead to managerChanged, which
 * rebuilds the room rows and emits the one changed signal that the notifying properties share, so
 * QML reads them again together. The getters compute their answers on demand, and state() gathers
 * the inputs for the play button rules. Seeding the ticks and the first discovery wait until both
 * a manager and shown() have arrived, in either order.
 */
#include "SonosPickerPresenter.h"

#include "QuietTask.h"
#include "SonosViewRules.h"

#include "Marlune/sonos/SonosManager.h"

#include <QVariantMap>

namespace marlune::sonos::views {

SonosPickerPresenter::SonosPickerPresenter(QObject *parent) : QObject(parent), rooms_(this) {}

SonosPickerPresenter::~SonosPickerPresenter() = default;

QObject *SonosPickerPresenter::managerObject() const {
    return manager_.data();
}

void SonosPickerPresenter::setManagerObject(QObject *object) {
    // The cast gives null for null or any other type, so such an object clears the manager.
    auto *manager = qobject_cast<SonosManager *>(object);
    if (manager == manager_) return;
    // Without this the old manager would keep refreshing the picker, and setting it again later
    // would connect it twice.
    if (manager_) disconnect(manager_, nullptr, this, nullptr);
    manager_ = manager;
    if (manager_) {
        for (auto signal : {&SonosManager::devicesChanged, &SonosManager::activeDeviceChanged,
                            &SonosManager::sessionRoomsChanged, &SonosManager::isDiscoveringChanged,
                            &SonosManager::startingChanged, &SonosManager::errorChanged})
            connect(manager_, signal, this, &SonosPickerPresenter::managerChanged);
    }
    managerChanged();
    startIfShown();
}

QVariant SonosPickerPresenter::channelItem() const {
    return channel_ ? QVariant(app::channelToVariant(*channel_)) : QVariant();
}

void SonosPickerPresenter::setChannelItem(const QVariant &channel) {
    setChannel(app::channelFromVariant(channel));
}

void SonosPickerPresenter::setChannel(std::optional<app::Channel> channel) {
    // Writing an equal channel stops here, so a QML binding that repeats its value triggers no
    // refresh.
    if (channel_ == channel) return;
    channel_ = std::move(channel);
    Q_EMIT changed();
}

void SonosPickerPresenter::managerChanged() {
    if (manager_)
        rooms_.update(manager_->devices(), picked_, manager_->sessionRoomIds());
    else
        rooms_.update({}, {}, {});
    Q_EMIT changed();
}

PickState SonosPickerPresenter::state() const {
    PickState s;
    s.applying = applying_;
    s.hasChannel = channel_.has_value();
    if (!manager_) return s;
    s.starting = manager_->starting();
    // An id that discovery no longer lists stays in picked_ and is only left out here, so the room
    // is ticked again if it comes back.
    s.picked = pickedDevices(picked_, manager_->devices());
    if (manager_->activeDevice()) s.activeName = manager_->activeDevice()->name;
    s.sessionIds = manager_->sessionRoomIds();
    return s;
}

QString SonosPickerPresenter::listState() const {
    // Rooms already listed stay on display while a new discovery runs; "searching" needs an empty
    // list.
    if (!manager_ || manager_->devices().isEmpty())
        return manager_ && manager_->isDiscovering() ? QStringLiteral("searching") : QStringLiteral("empty");
    return QStringLiteral("rooms");
}

bool SonosPickerPresenter::showsNowPlaying() const {
    return manager_ && manager_->activeDevice().has_value();
}

QString SonosPickerPresenter::activeName() const {
    return showsNowPlaying() ? manager_->activeDevice()->name : QString();
}

QString SonosPickerPresenter::playButtonTitle() const {
    return views::playButtonTitle(state());
}

bool SonosPickerPresenter::playEnabled() const {
    return playButtonEnabled(state());
}

bool SonosPickerPresenter::showsProgress() const {
    return applying_ || (manager_ && manager_->starting());
}

bool SonosPickerPresenter::refreshEnabled() const {
    return manager_ && !manager_->isDiscovering();
}

QString SonosPickerPresenter::errorText() const {
    return manager_ ? manager_->errorText() : QString();
}

QString SonosPickerPresenter::emptyText() {
    return QStringLiteral("No Sonos speakers found. This Computer and your speakers need to be on the same "
                          "Wi-Fi; click Refresh to look again.");
}

void SonosPickerPresenter::shown() {
    shown_ = true;
    startIfShown();
}

void SonosPickerPresenter::startIfShown() {
    // Once seeded_ is set, a later shown() or another manager neither overwrites the user's ticks
    // nor starts a discovery from here.
    if (!shown_ || !manager_ || seeded_) return;
    picked_ = manager_->sessionRoomIds();
    seeded_ = true;
    managerChanged();
    awaitQuietly(manager_->discover());
}

void SonosPickerPresenter::toggle(const QString &roomId) {
    // The running request already has its own list of rooms, so ticks are frozen until it ends.
    if (applying_) return;
    picked_ = toggled(picked_, roomId);
    managerChanged();
}

void SonosPickerPresenter::play() {
    if (!manager_ || !channel_) return;
    if (pickedDevices(picked_, manager_->devices()).isEmpty()) return;
    manager_->clearError();
    applying_ = true;
    Q_EMIT changed();
    // Asked only when no speaker is active yet; changing the rooms or the channel of speakers that
    // already play skips this.
    if (!manager_->activeDevice()) Q_EMIT stopLocalPlayback();
    // The local stop may have changed the manager; the rooms are read again for the request.
    if (!manager_) return;
    // The task is not awaited. It takes channel and rooms by value, so a later setChannel cannot
    // change them under the suspended coroutine.
    playTask(*channel_, pickedDevices(picked_, manager_->devices()));
}

QCoro::Task<> SonosPickerPresenter::playTask(app::Channel channel, QList<SonosDevice> rooms) {
    const QPointer<SonosPickerPresenter> self(this);
    const QPointer<SonosManager> manager = manager_;
    try {
        co_await manager->playOnRooms(std::move(channel), std::move(rooms));
    } catch (...) {
    }
    // The sheet may have closed and deleted the presenter during the await, so no member may be
    // touched before this check.
    if (!self) co_return;
    applying_ = false;
    Q_EMIT changed();
    // An exception is swallowed above, so the outcome is read from the manager's error text: with
    // an error the sheet stays open to show it.
    if (manager && manager->errorText().isEmpty()) Q_EMIT dismissRequested();
}

void SonosPickerPresenter::stop() {
    if (manager_) awaitQuietly(manager_->stop());
    Q_EMIT dismissRequested();
}

void SonosPickerPresenter::refresh() {
    if (manager_ && !manager_->isDiscovering()) awaitQuietly(manager_->discover());
}

} // namespace marlune::sonos::views

#include "moc_SonosPickerPresenter.cpp"
