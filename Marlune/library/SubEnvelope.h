#pragma once
// The personal media server's JSON replies as this client reads them: the "subsonic-response"
// envelope of every "/rest/" call with its fourteen known members, and the body of the server's
// own status path. Every field is optional: a missing key and JSON null are both absent (an absent
// list is not an empty list).
//
// Decoding is strict and typed, so a server that sends something else is reported as unreadable
// instead of being half understood: a text only from a JSON string, a number only from a whole
// JSON number that fits 64 bits (3.0 reads as 3; "3", 3.5 and true fail), a flag only from true or
// false, a list only from an array whose every element decodes, a record only from an object.
// Keys are matched exactly; unknown keys are ignored; one mismatch anywhere fails the whole reply.
// Pure functions of the bytes: safe on any thread.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace marlune::app {

struct SubError {
    std::optional<qint64> code;
    std::optional<QString> message;
};

struct SubArtist {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<qint64> albumCount;
};

struct SubIndex {
    std::optional<QString> name;
    std::optional<QList<SubArtist>> artist;
};

struct SubArtists {
    std::optional<QList<SubIndex>> index;
};

struct SubAlbum {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> artist;
    std::optional<QString> artistId;
    std::optional<qint64> year;
    std::optional<qint64> songCount;
    std::optional<QString> coverArt;
};

struct SubArtistDetail {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QList<SubAlbum>> album;
};

struct SubSong {
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<QString> albumId;
    std::optional<qint64> year;
    std::optional<QString> genre;
    std::optional<qint64> track;
    std::optional<qint64> duration;
    std::optional<QString> suffix;
    std::optional<QString> coverArt;
    std::optional<QString> codec;
    std::optional<qint64> bitRate;
    std::optional<qint64> samplingRate;
    std::optional<qint64> bitDepth;
    std::optional<qint64> channelCount;
    std::optional<QString> transcodedSuffix;
};

struct SubAlbumDetail {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> artist;
    std::optional<QList<SubSong>> song;
};

struct SubAlbumList2 {
    std::optional<QList<SubAlbum>> album;
};

struct SubSongList {
    std::optional<QList<SubSong>> song;
};

struct SubSearchResult3 {
    std::optional<QList<SubArtist>> artist;
    std::optional<QList<SubAlbum>> album;
    std::optional<QList<SubSong>> song;
};

struct SubGenre {
    std::optional<QString> value;
    std::optional<qint64> songCount;
    std::optional<qint64> albumCount;
};

struct SubGenres {
    std::optional<QList<SubGenre>> genre;
};

struct SubPlaylist {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> comment;
    std::optional<qint64> songCount;
    std::optional<QString> coverArt;
    std::optional<bool> marluneMix;
};

struct SubPlaylists {
    std::optional<QList<SubPlaylist>> playlist;
};

struct SubPlaylistDetail {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QList<SubSong>> entry;
};

struct SubResponse {
    std::optional<QString> status;
    std::optional<QString> serverVersion;
    std::optional<SubError> error;
    std::optional<SubArtists> artists;
    std::optional<SubArtistDetail> artist;
    std::optional<SubAlbumDetail> album;
    std::optional<SubAlbumList2> albumList2;
    std::optional<SubSongList> randomSongs;
    std::optional<SubSongList> songsByGenre;
    std::optional<SubSearchResult3> searchResult3;
    std::optional<SubGenres> genres;
    std::optional<SubPlaylists> playlists;
    std::optional<SubPlaylistDetail> playlist;
    std::optional<SubSong> song;
};

// The top level of every "/rest/" reply; "subsonic-response" is the one required key.
struct SubEnvelope {
    SubResponse subsonicResponse;
};

// The whole body of "/marlune/v1/status" (no envelope).
struct StatusResp {
    std::optional<qint64> tracks;
    std::optional<qint64> artists;
    std::optional<qint64> albums;
};

// nullopt when the body is unreadable (not JSON, not the expected shape, a type mismatch).
std::optional<SubEnvelope> decodeSubEnvelope(const QByteArray &body);
std::optional<StatusResp> decodeStatusResp(const QByteArray &body);

} // namespace marlune::app
