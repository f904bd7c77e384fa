#pragma once

#include "MediaPlayer.h"

struct libvlc_media_player_t;
struct libvlc_event_t;
namespace marlune::app {

class VlcEngine;

// A libVLC media player for one URL. libVLC reports on its own threads; the callback only reads
// the event and posts it to this object's thread, it never calls back into libVLC.
class VlcPlayer final : public MediaPlayer {
    Q_OBJECT
public:
    VlcPlayer(VlcEngine &engine, const QUrl &url, const QStringList &options, QObject *parent = nullptr);
    ~VlcPlayer() override;

    void play() override;
    void pause() override;
    bool isPlaying() const override;
    State state() const override { return state_; }
    qint64 time() const override;
    qint64 length() const override;
    void setTime(qint64 ms) override;

private:
    static void onEvent(const libvlc_event_t *event, void *self);
    void apply(State state);

    VlcEngine &engine_;
    libvlc_media_player_t *player_ = nullptr;
    State state_ = State::Stopped;
};

} // namespace marlune::app
