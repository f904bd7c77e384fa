#pragma once
// What the main window needs of the speaker output: whether it is on, whether a speaker is chosen,
// what the speakers play, playing a channel on the chosen speaker, stopping, and its notice. The
// router, auto-play and the remote stop use only this, so the window's logic is tested with a stand-in
// and the speaker manager itself stays the views' object (`manager`). Main thread only.

#include "Marlune/model/Records.h"

#include <QObject>
#include <QString>

#include <optional>

namespace marlune::app {

class PlayerManager;

class SpeakerOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The user's switch for speaker output.
    virtual bool enabled() const = 0;
    // A speaker is chosen (it plays, or is starting to).
    virtual bool hasActiveSpeaker() const = 0;
    // The channel on the speakers while one is active.
    virtual std::optional<Channel> playingChannel() const = 0;
    // Plays on the chosen speaker; returns at once, the work runs on.
    virtual void playOnActiveSpeaker(const Channel &channel) = 0;
    virtual void stop() = 0;
    virtual std::optional<QString> error() const = 0;
    virtual void clearError() = 0;
    // The local player the speaker output silences while a speaker plays.
    virtual void setPlayer(PlayerManager *player) = 0;
    // The object the views bind to (none when this build has no speaker output).
    virtual QObject *manager() = 0;

Q_SIGNALS:
    void enabledChanged();
    void activeSpeakerChanged();
    void playingChannelChanged();
    void errorChanged();
};

// No speaker output: never on.
class NoSpeakerOutput final : public SpeakerOutput {
public:
    using SpeakerOutput::SpeakerOutput;
    bool enabled() const override { return false; }
    bool hasActiveSpeaker() const override { return false; }
    std::optional<Channel> playingChannel() const override { return std::nullopt; }
    void playOnActiveSpeaker(const Channel &) override {}
    void stop() override {}
    std::optional<QString> error() const override { return std::nullopt; }
    void clearError() override {}
    void setPlayer(PlayerManager *) override {}
    QObject *manager() override { return nullptr; }
};

} // namespace marlune::app
