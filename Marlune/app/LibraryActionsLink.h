#pragma once
// The window's side of the library browser's actions: it keeps the playing channel's id, the
// playing flag (the player's while it holds a queue of library songs, else true) and the favourite
// keys up to date, and turns the browser's requests into playback: a list plays as the song queue
// on this computer, or only its chosen song while casting or a speaker is the output; Play Next and
// Add to Queue go to the queue while one plays, else the song plays at once. Main thread only.

#include "Marlune/library/MrlActions.h"

#include <functional>
#include <optional>

namespace marlune::streamserver {
class CastManager;
}

namespace marlune::app {

class FavoritesStore;
class PlaybackRouter;
class PlayerManager;
class SpeakerOutput;
class WindowState;

class LibraryActionsLink {
public:
    struct Targets {
        PlayerManager &player;
        FavoritesStore &favorites;
        PlaybackRouter &router;
        streamserver::CastManager &castManager;
        SpeakerOutput &speakers;
        WindowState &state;
    };
    LibraryActionsLink(MrlActions &actions, Targets targets);

    // What plays now changed (wherever it plays).
    void activeChannelChanged(const std::optional<Channel> &channel);

    void playQueue(const QList<Channel> &songs, int start);
    void playNext(const Channel &song);
    void addToQueue(const Channel &song);

private:
    void updatePlaying();

    MrlActions &actions_;
    Targets targets_;
};

} // namespace marlune::app
