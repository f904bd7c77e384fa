#pragma once
// The levels of the Plex browser: the server's music libraries (home), the albums of a library,
// the audio playlists, and the tracks of an album or playlist.

#include "Marlune/model/Records.h"

#include <QList>
#include <QString>

#include <variant>

namespace marlune::app {

struct PlexHome {
    QList<PlexLibrary> libraries;
    bool operator==(const PlexHome &) const = default;
};
struct PlexAlbumList {
    QList<PlexAlbum> albums;
    bool operator==(const PlexAlbumList &) const = default;
};
// Playlists are shown as album cards whose subtitle is the track count.
struct PlexPlaylistList {
    QList<PlexAlbum> playlists;
    bool operator==(const PlexPlaylistList &) const = default;
};
struct PlexTrackList {
    QList<PlexTrack> tracks;
    bool operator==(const PlexTrackList &) const = default;
};

using PlexBrowseContent = std::variant<PlexHome, PlexAlbumList, PlexPlaylistList, PlexTrackList>;

struct PlexBrowseLevel {
    QString title;
    PlexBrowseContent content;
    bool operator==(const PlexBrowseLevel &) const = default;
};

} // namespace marlune::app
