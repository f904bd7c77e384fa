#pragma once
// The player as the Music Choice crowd logic reads it: its current channel and its recognition
// match (the player never assigns one: no recognition backend runs here), with change signals.

#include "Marlune/playback/PlayerManager.h"
#include "Marlune/sources/MusicChoiceStore.h"

#include <QPointer>

namespace marlune::app {

class PlayerCrowdLink final : public CrowdPlayer {
    Q_OBJECT
public:
    explicit PlayerCrowdLink(PlayerManager &player, QObject *parent = nullptr)
        : CrowdPlayer(parent), player_(&player) {
        connect(&player, &PlayerManager::currentChannelChanged, this, &CrowdPlayer::currentChannelChanged);
    }
    std::optional<Channel> currentChannel() const override {
        return player_ ? player_->currentChannel() : std::nullopt;
    }
    std::optional<TaggedMatch> shazamMatch() const override { return std::nullopt; }

private:
    QPointer<PlayerManager> player_;
};

} // namespace marlune::app
