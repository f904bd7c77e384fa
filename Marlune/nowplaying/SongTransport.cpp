/*
 * Turns the player's queue state and the drag in progress into the texts, flags and fraction a
 * transport bar shows, and passes the bar's commands to the player. Player signals and drag steps
 * lead to recompute(), which gathers the inputs, lets transportState() derive the result and emits
 * changed(). The buttons don't touch the stored state: the display follows once the player signals
 * a change.
 */
#include "Marlune/nowplaying/SongTransport.h"

#include "Marlune/nowplaying/NowPlayingRules.h"
#include "Marlune/playback/PlayerManager.h"

#include <algorithm>

namespace marlune::nowplaying {

using namespace Qt::StringLiterals;

TransportState transportState(const TransportInputs &in) {
    TransportState out;
    const bool known = in.duration > 0;
    // The drag wins over playback: a scrub of 0.25 in a 200 second song shows 50, whatever the
    // elapsed time is.
    out.shownPosition = in.scrub ? *in.scrub * in.duration : in.elapsed;
    out.fillFraction = known ? std::clamp(out.shownPosition / in.duration, 0.0, 1.0) : 0.0;
    // At index 2 of 3 songs, 2 < 2 is false. An empty queue gives 0 < -1, false too.
    out.hasNext = in.queueIndex < in.queueSize - 1;
    out.loading = in.isPlaying && in.buffering;
    if (known) {
        out.elapsedText = formatPlaybackTime(out.shownPosition);
        // An elapsed time slightly past the duration, such as 201 of 200, would otherwise give a
        // negative remainder.
        out.remainingText = u"-"_s + formatPlaybackTime(std::max(in.duration - out.shownPosition, 0.0));
        out.accessibilityValue =
            formatPlaybackTime(out.shownPosition) + u" of "_s + formatPlaybackTime(in.duration);
    } else {
        out.accessibilityValue = u"Loading"_s;
    }
    out.centreLabel = !in.isPlaying ? u"Play"_s : out.loading ? u"Loading. Pause"_s : u"Pause"_s;
    out.centreSymbol = in.isPlaying ? u"pause.fill"_s : u"play.fill"_s;
    return out;
}

std::optional<double> scrubFractionAt(double x, double width, double duration) {
    // Written as a negation so that NaN is refused along with zero and negative durations.
    if (!(duration > 0)) return std::nullopt;
    // Keeps a bar that has no width yet from dividing by zero. On a bar 200 wide, x = 50 gives
    // 0.25 and x = -10 gives 0.
    const double w = width < 1 ? 1 : width;
    return std::clamp(x / w, 0.0, 1.0);
}

SongTransport::SongTransport(QObject *parent) : QObject(parent) {
    recompute();
}

QObject *SongTransport::player() const {
    return player_.data();
}

void SongTransport::setPlayer(QObject *player) {
    // An object of another type casts to null and is handled as no player.
    auto *typed = qobject_cast<app::PlayerManager *>(player);
    if (typed == player_) return;
    if (player_) disconnect(player_, nullptr, this, nullptr);
    player_ = typed;
    if (typed) {
        // The braced list needs one common type, so a signal added here must have the same
        // signature as the others.
        for (auto signal :
             {&app::PlayerManager::isPlayingChanged, &app::PlayerManager::queueChanged,
              &app::PlayerManager::queueIndexChanged, &app::PlayerManager::queueElapsedChanged,
              &app::PlayerManager::queueDurationChanged, &app::PlayerManager::queueBufferingChanged,
              &app::PlayerManager::currentChannelChanged})
            connect(typed, signal, this, &SongTransport::recompute);
        // Queued so that recompute() runs after the player's destructor; player_ is null by then
        // and the default inputs apply.
        connect(typed, &QObject::destroyed, this, &SongTransport::recompute, Qt::QueuedConnection);
    }
    // Handlers of this signal still find the state of the previous player; changed() follows with
    // the new one.
    Q_EMIT playerChanged();
    recompute();
}

bool SongTransport::isPlaying() const {
    return player_ && player_->isPlaying();
}

// Asks the player directly instead of the stored state; QML reads it again on the changed() that
// recompute() emits.
bool SongTransport::showsPausedPill() const {
    return player_ && player_->queuePlayer() != nullptr && !player_->isPlaying();
}

void SongTransport::recompute() {
    TransportInputs in;
    if (player_) {
        in.isPlaying = player_->isPlaying();
        in.queueSize = int(player_->queue().size());
        in.queueIndex = player_->queueIndex();
        in.elapsed = player_->queueElapsed();
        in.duration = player_->queueDuration();
        in.buffering = player_->queueBuffering();
    }
    in.scrub = scrub_;
    state_ = transportState(in);
    Q_EMIT changed();
}

void SongTransport::scrubTo(double x, double width) {
    const auto fraction = scrubFractionAt(x, width, player_ ? player_->queueDuration() : 0);
    if (!fraction) return;
    scrub_ = fraction;
    recompute();
}

void SongTransport::endScrub() {
    const auto fraction = scrub_;
    // Cleared before the seek, so that a recompute() set off by the player during it no longer
    // shows the drag. The copy carries the target: 0.25 of 200 seconds seeks to 50.
    scrub_.reset();
    if (fraction && player_ && player_->queueDuration() > 0)
        player_->seekQueue(*fraction * player_->queueDuration());
    recompute();
}

void SongTransport::increment() {
    if (player_) player_->seekQueue(player_->queueElapsed() + 10);
}

void SongTransport::decrement() {
    if (player_) player_->seekQueue(player_->queueElapsed() - 10);
}

void SongTransport::previous() {
    if (player_) player_->skipQueue(-1);
}

void SongTransport::next() {
    // At the end of the queue nothing is sent, whereas previous() passes its step on even at index
    // 0.
    if (player_ && state_.hasNext) player_->skipQueue(1);
}

void SongTransport::playPause() {
    if (!player_) return;
    if (player_->isPlaying())
        player_->pauseQueue();
    else
        player_->resumeQueue();
}

} // namespace marlune::nowplaying

#include "moc_SongTransport.cpp"
