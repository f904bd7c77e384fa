/*
 * Keeps a list of songs in which only the front one has a media player. A change of the front item
 * goes through startCurrent(), which lets the old player go, creates one for the new front and
 * then emits currentItemChanged. The player's state reports come back queued to onState(), which
 * applies a waiting seek or pause, or moves on to the next song. wantsToPlay_ keeps the caller's
 * wish from song to song, and updateStatus() combines it with the player's state.
 */
#include "QueuePlayer.h"

#include <cmath>
#include <limits>

namespace marlune::app {

QueuePlayer::QueuePlayer(MediaPlayerFactory &factory, QObject *parent) : QObject(parent), factory_(factory) {
    ticker_.setInterval(kTickIntervalMs);
    connect(&ticker_, &QTimer::timeout, this, [this] { Q_EMIT tick(currentTime()); });
}

QueuePlayer::~QueuePlayer() = default;

QStringList QueuePlayer::mediaOptions() {
    return {QStringLiteral("network-caching=1000")};
}

// The first item of an empty list starts at once, so currentItemChanged is emitted before the
// caller has the returned id.
QueuePlayer::ItemId QueuePlayer::append(const QUrl &url) {
    const ItemId id = nextId_++;
    items_.append({id, url});
    if (items_.size() == 1) startCurrent();
    return id;
}

void QueuePlayer::removeAll() {
    if (items_.isEmpty()) return;
    items_.clear();
    startCurrent();
}

// The front item keeps its player, so the current song is not interrupted and no signal is
// emitted.
void QueuePlayer::removeAllButCurrent() {
    if (items_.size() > 1) items_.resize(1);
}

QList<QueuePlayer::ItemId> QueuePlayer::items() const {
    QList<ItemId> ids;
    for (const auto &item : items_)
        ids.append(item.id);
    return ids;
}

std::optional<QueuePlayer::ItemId> QueuePlayer::currentItem() const {
    if (items_.isEmpty()) return std::nullopt;
    return items_.front().id;
}

void QueuePlayer::play() {
    wantsToPlay_ = true;
    if (player_) player_->play();
    updateStatus();
}

void QueuePlayer::pause() {
    wantsToPlay_ = false;
    if (player_ && player_->state() != MediaPlayer::State::Opening) player_->pause();
    updateStatus();
}

void QueuePlayer::seek(double seconds) {
    if (!player_ || !std::isfinite(seconds)) return;
    // Negative positions become 0 and fractions of a millisecond are cut off: 2.5 gives 2500, -3
    // gives 0.
    const qint64 ms = qint64(std::max(0.0, seconds) * 1000.0);
    if (itemStatus_ == ItemStatus::ReadyToPlay) {
        player_->setTime(ms);
    } else {
        pendingSeekMs_ = ms;
    }
}

double QueuePlayer::currentTime() const {
    if (!player_) return std::numeric_limits<double>::quiet_NaN();
    // Until the item can seek, the requested position is reported in place of the player's own
    // time.
    if (pendingSeekMs_) return double(*pendingSeekMs_) / 1000.0;
    const qint64 ms = player_->time();
    return ms < 0 ? std::numeric_limits<double>::quiet_NaN() : double(ms) / 1000.0;
}

double QueuePlayer::currentDuration() const {
    if (!player_) return std::numeric_limits<double>::quiet_NaN();
    const qint64 ms = player_->length();
    return ms <= 0 ? std::numeric_limits<double>::quiet_NaN() : double(ms) / 1000.0;
}

void QueuePlayer::startCurrent() {
    // Reports already queued by the old player can still arrive after it is gone; the changed
    // number makes the handler drop them, even when the list is now empty.
    ++playerGeneration_;
    player_.reset();
    pendingSeekMs_.reset();
    itemStatus_ = ItemStatus::Unknown;
    if (!items_.isEmpty()) {
        player_ = factory_.create(items_.front().url, mediaOptions());
        // Queued: advancing releases the player, which must not happen inside its own signal.
        const quint64 generation = ++playerGeneration_;
        connect(
            player_.get(), &MediaPlayer::stateChanged, this,
            [this, generation](MediaPlayer::State state) {
                if (generation == playerGeneration_) onState(state);
            },
            Qt::QueuedConnection);
        if (wantsToPlay_) player_->play();
        ticker_.start();
    } else {
        ticker_.stop();
    }
    updateStatus();
    Q_EMIT currentItemChanged();
}

void QueuePlayer::onState(MediaPlayer::State state) {
    switch (state) {
    case MediaPlayer::State::Playing:
        itemStatus_ = ItemStatus::ReadyToPlay;
        if (pendingSeekMs_) {
            player_->setTime(*pendingSeekMs_);
            pendingSeekMs_.reset();
        }
        // A pause asked for while the item was still opening takes effect now.
        if (!wantsToPlay_) player_->pause();
        break;
    case MediaPlayer::State::Ended:
        advance();
        return;
    case MediaPlayer::State::Error:
        // A song that cannot play is skipped, as if it had ended.
        itemStatus_ = ItemStatus::Failed;
        advance();
        return;
    default:
        break;
    }
    updateStatus();
}

// Removing the last item still runs startCurrent(), which then releases the player and stops the
// ticks.
void QueuePlayer::advance() {
    if (!items_.isEmpty()) items_.removeFirst();
    startCurrent();
}

void QueuePlayer::updateStatus() {
    // Without a player the status stays Paused even after play(); the wish takes effect at the
    // next append().
    Status next = Status::Paused;
    if (wantsToPlay_ && player_) {
        const auto state = player_->state();
        if (state == MediaPlayer::State::Playing) {
            next = Status::Playing;
        } else if (state == MediaPlayer::State::Paused && itemStatus_ == ItemStatus::ReadyToPlay) {
            next = Status::Paused; // paused from outside while meant to play
        } else {
            // Also covers a player that reports Paused before onState() has seen it playing.
            next = Status::WaitingToPlay;
        }
    }
    if (next == status_) return;
    status_ = next;
    Q_EMIT statusChanged(next);
}

} // namespace marlune::app

#include "moc_QueuePlayer.cpp"
