/*
 * Lets a test drive code that plays media without any real playback. The factory hands each player
 * to its owner and keeps a guarded pointer, through which the test sets times, reports states and
 * sees which calls arrived. Calls to play() and pause() leave the state alone; it changes through
 * report().
 */
#pragma once

#include "Marlune/playback/MediaPlayer.h"

#include <QPointer>

#include <vector>

namespace marlune::test {

// A media player whose states the test reports by hand.
class FakeMediaPlayer : public app::MediaPlayer {
    Q_OBJECT
public:
    FakeMediaPlayer(QUrl url, QStringList options) : url(std::move(url)), options(std::move(options)) {}

    void play() override {
        ++playCalls;
        paused = false;
    }
    void pause() override { paused = true; }
    // After report(State::Playing) and pause() this is false, while state() still says Playing.
    bool isPlaying() const override { return state_ == State::Playing && !paused; }
    State state() const override { return state_; }
    qint64 time() const override { return timeMs; }
    qint64 length() const override { return lengthMs; }
    void setTime(qint64 ms) override {
        timeMs = ms;
        seeks.push_back(ms);
    }

    void report(State state) {
        // Stored before the signal, so a slot that asks state() gets the new one.
        state_ = state;
        Q_EMIT stateChanged(state);
    }

    QUrl url;
    QStringList options;
    int playCalls = 0;
    bool paused = false;
    qint64 timeMs = -1;
    qint64 lengthMs = -1;
    std::vector<qint64> seeks;

private:
    State state_ = State::Stopped;
};

class FakePlayerFactory : public app::MediaPlayerFactory {
public:
    std::unique_ptr<app::MediaPlayer> create(const QUrl &url, const QStringList &options) override {
        auto player = std::make_unique<FakeMediaPlayer>(url, options);
        created.emplace_back(player.get());
        return player;
    }
    // Null also when the newest player has been destroyed, even if older ones live.
    FakeMediaPlayer *last() const { return created.empty() ? nullptr : created.back().data(); }
    // Players not yet released by their owner.
    int alive() const {
        int count = 0;
        for (const auto &p : created)
            count += p ? 1 : 0;
        return count;
    }
    std::vector<QPointer<FakeMediaPlayer>> created;
};

} // namespace marlune::test
