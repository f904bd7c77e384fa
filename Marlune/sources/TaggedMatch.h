#pragma once
// A song-recognition match tied to the channel it was heard on; the player publishes its latest.

#include "Marlune/model/Records.h"

#include <QDateTime>
#include <QString>

namespace marlune::app {

struct TaggedMatch {
    QString channelId;
    MCTrack track;
    double matchOffset = 0; // seconds into the song
    QDateTime matchedAt;
    bool operator==(const TaggedMatch &) const = default;
};

} // namespace marlune::app
