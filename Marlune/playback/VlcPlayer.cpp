/*
 * Plays one URL through libVLC and turns its events into Qt signals. The constructor builds the
 * player and subscribes; onEvent then queues each event's result to the object's thread, where
 * apply updates state_ and emits. A null player_ marks a player that could not be made: queries
 * then return fixed defaults and play() reports an error.
 */
#include "VlcPlayer.h"

#include "VlcEngine.h"

#include <vlc/vlc.h>

namespace marlune::app {

namespace {
// The constructor attaches and the destructor detaches by this one list, which keeps the two in
// step. A type added here also needs a case in onEvent, or it is reported as Stopped.
constexpr libvlc_event_type_t kEvents[] = {
    libvlc_MediaPlayerOpening,          libvlc_MediaPlayerBuffering,     libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerPaused,           libvlc_MediaPlayerStopped,       libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerLengthChanged,
};
} // namespace

VlcPlayer::VlcPlayer(VlcEngine &engine, const QUrl &url, const QStringList &options, QObject *parent)
    : MediaPlayer(parent), engine_(engine) {
    if (!engine.instance()) return;
    libvlc_media_t *media = libvlc_media_new_location(engine.instance(), url.toEncoded().constData());
    if (!media) return;
    // libVLC takes media options with a leading colon: "network-caching=1000" is passed as
    // ":network-caching=1000".
    for (const auto &option : options)
        libvlc_media_add_option(media, (u':' + option).toUtf8().constData());
    player_ = libvlc_media_player_new_from_media(media);
    // The player holds its own reference to the media, so ours is dropped whether or not the
    // player was made.
    libvlc_media_release(media);
    if (!player_) return;
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(player_);
    for (auto type : kEvents)
        libvlc_event_attach(events, type, &VlcPlayer::onEvent, this);
}

VlcPlayer::~VlcPlayer() {
    if (!player_) return;
    // Detaching waits for a callback in progress, so nothing is posted to this object afterwards.
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(player_);
    for (auto type : kEvents)
        libvlc_event_detach(events, type, &VlcPlayer::onEvent, this);
    engine_.releaseLater(player_);
}

void VlcPlayer::onEvent(const libvlc_event_t *event, void *self) {
    auto *player = static_cast<VlcPlayer *>(self);
    if (event->type == libvlc_MediaPlayerLengthChanged) {
        // Copied out now, because the event is no longer valid when the queued call runs.
        const qint64 length = event->u.media_player_length_changed.new_length;
        QMetaObject::invokeMethod(
            player, [player, length] { Q_EMIT player->lengthChanged(length); }, Qt::QueuedConnection);
        return;
    }
    State state = State::Stopped;
    switch (event->type) {
    case libvlc_MediaPlayerOpening:
        state = State::Opening;
        break;
    case libvlc_MediaPlayerBuffering:
        state = State::Buffering;
        break;
    case libvlc_MediaPlayerPlaying:
        state = State::Playing;
        break;
    case libvlc_MediaPlayerPaused:
        state = State::Paused;
        break;
    case libvlc_MediaPlayerEndReached:
        state = State::Ended;
        break;
    case libvlc_MediaPlayerEncounteredError:
        state = State::Error;
        break;
    default:
        state = State::Stopped;
        break;
    }
    QMetaObject::invokeMethod(
        player, [player, state] { player->apply(state); }, Qt::QueuedConnection);
}

// Opening, Buffering, Buffering, Playing emits Opening, Buffering, Playing: the first Buffering
// moves state_ off Opening, so the second is dropped.
void VlcPlayer::apply(State state) {
    // Buffering arrives many times a second while data flows; it changes nothing we publish.
    if (state == State::Buffering && state_ != State::Opening) return;
    state_ = state;
    Q_EMIT stateChanged(state);
}

void VlcPlayer::play() {
    if (!player_) {
        // A player that could not be made reports an error, so callers see it like any other failure.
        QMetaObject::invokeMethod(
            this, [this] { apply(State::Error); }, Qt::QueuedConnection);
        return;
    }
    libvlc_media_player_play(player_);
}

void VlcPlayer::pause() {
    // Sets the pause instead of toggling it, so a second call does not resume playback.
    if (player_) libvlc_media_player_set_pause(player_, 1);
}

bool VlcPlayer::isPlaying() const {
    return player_ && libvlc_media_player_is_playing(player_);
}

qint64 VlcPlayer::time() const {
    return player_ ? libvlc_media_player_get_time(player_) : -1;
}

qint64 VlcPlayer::length() const {
    if (!player_) return -1;
    const qint64 ms = libvlc_media_player_get_length(player_);
    // A length of 0 also becomes -1, which leaves callers one value to test for "not known".
    return ms > 0 ? ms : -1;
}

void VlcPlayer::setTime(qint64 ms) {
    if (player_) libvlc_media_player_set_time(player_, ms);
}

} // namespace marlune::app

#include "moc_VlcPlayer.cpp"
