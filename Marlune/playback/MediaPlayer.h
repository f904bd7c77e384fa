#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace marlune::app {

// One media player of the engine: a stream or a file opened once. Destroying it releases the
// underlying player without blocking the caller; no state signal arrives after destruction.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { Opening, Buffering, Playing, Paused, Stopped, Ended, Error };
    Q_ENUM(State)

    using QObject::QObject;
    ~MediaPlayer() override = default;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    virtual State state() const = 0;
    // Milliseconds; -1 while unknown.
    virtual qint64 time() const = 0;
    virtual qint64 length() const = 0;
    virtual void setTime(qint64 ms) = 0;

Q_SIGNALS:
    // Always delivered on the thread the player lives on (the main thread).
    void stateChanged(MediaPlayer::State state);
    void lengthChanged(qint64 ms);
};

// Makes media players; the engine and the song queue get one so tests can hand in fakes.
class MediaPlayerFactory {
public:
    virtual ~MediaPlayerFactory() = default;
    // options are libVLC per-media options without the leading colon ("network-caching=500").
    virtual std::unique_ptr<MediaPlayer> create(const QUrl &url, const QStringList &options) = 0;
};

} // namespace marlune::app
