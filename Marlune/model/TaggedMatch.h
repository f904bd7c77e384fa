#pragma once
// A song-recognition match tied to the channel it was heard on. The player publishes the latest
// one; track resolution takes its age from matchedAt; the crowd feed reports it.

#include "Marlune/model/Records.h"

#include <QDateTime>
#include <QString>

namespace marlune::app {

struct TaggedMatch {
    QString channelId;
    MCTrack track;
    double matchOffset = 0; // seconds into the song, as the recogniser predicted it
    QDateTime matchedAt;
    // Member-wise; a NaN offset never compares equal, so observers see such a match as new.
    bool operator==(const TaggedMatch &) const = default;
};

} // namespace marlune::app
