#pragma once
// The personal library as pages: destinations (MrlDest), the rows of a page (MrlRows: artists,
// albums, songs as "mrl-" channels, genres or mixes), the library size, a song's audio facts, and
// the rules that turn server replies into rows. The mapping functions are pure (they take the
// configuration snapshot), so a large reply is mapped off the main thread.

#include "Marlune/library/MrlServerAccess.h"
#include "Marlune/library/SubEnvelope.h"
#include "Marlune/model/Records.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace marlune::app {

struct MrlCounts {
    qint64 songs = 0;
    qint64 artists = 0;
    qint64 albums = 0;
    bool operator==(const MrlCounts &) const = default;
};

struct MrlArtist {
    QString id;
    QString name;
    qint64 albumCount = 0;
    bool operator==(const MrlArtist &) const = default;
};

struct MrlAlbum {
    QString id;
    QString name;
    QString artist;
    QString coverURL; // empty when there is none
    bool operator==(const MrlAlbum &) const = default;
};

struct MrlGenre {
    QString name;
    qint64 songCount = 0;
    qint64 albumCount = 0;
    bool operator==(const MrlGenre &) const = default;
};

struct MrlMix {
    QString id;
    QString name;
    QString description;
    qint64 songCount = 0;
    QString coverURL;
    bool operator==(const MrlMix &) const = default;
};

} // namespace marlune::app

// Rows move by memcpy when a list grows (a long album list grows page by page).
Q_DECLARE_TYPEINFO(marlune::app::MrlArtist, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(marlune::app::MrlAlbum, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(marlune::app::MrlGenre, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(marlune::app::MrlMix, Q_RELOCATABLE_TYPE);

namespace marlune::app {

size_t qHash(const MrlArtist &a, size_t seed = 0) noexcept;
size_t qHash(const MrlAlbum &a, size_t seed = 0) noexcept;
size_t qHash(const MrlGenre &g, size_t seed = 0) noexcept;
size_t qHash(const MrlMix &m, size_t seed = 0) noexcept;

// One page's content: exactly one list, in this order of kinds (the index is MrlRowsKind).
using MrlRows =
    std::variant<QList<MrlArtist>, QList<MrlAlbum>, QList<Channel>, QList<MrlGenre>, QList<MrlMix>>;
enum class MrlRowsKind { artists, albums, songs, genres, mixes };
inline MrlRowsKind rowsKind(const MrlRows &rows) {
    return MrlRowsKind(rows.index());
}
qsizetype rowsCount(const MrlRows &rows);

enum class MrlSearchKind { artists, albums, songs };

// A page of the library: one of the six lists, or one artist, album, genre or mix.
struct MrlDest {
    enum class Kind { artists, albums, recent, songs, genres, mixes, artist, album, genre, mix };
    Kind kind = Kind::artists;
    QString id;   // artist, album, mix
    QString name; // artist, album, genre, mix: shown as the title; the genre's name is also its key

    static MrlDest list(Kind kind) { return {kind, {}, {}}; }
    static MrlDest artist(QString id, QString name) { return {Kind::artist, std::move(id), std::move(name)}; }
    static MrlDest album(QString id, QString name) { return {Kind::album, std::move(id), std::move(name)}; }
    static MrlDest genre(QString name) { return {Kind::genre, {}, std::move(name)}; }
    static MrlDest mix(QString id, QString name) { return {Kind::mix, std::move(id), std::move(name)}; }
    bool operator==(const MrlDest &) const = default;

    // The list type of an album list that pages on ("alphabeticalByName", "newest"), else empty.
    QString pagedListType() const;
    MrlSearchKind searchKind() const;
};
size_t qHash(const MrlDest &d, size_t seed = 0) noexcept;

// The page title, with the library counts where they apply ("Artists (1,234)").
QString destTitle(const MrlDest &dest, const std::optional<MrlCounts> &counts);
// " (" + the count in the user's locale with grouping + ")"; empty without a count or below 1.
QString countSuffix(std::optional<qint64> count);
// "Search artists", "Search albums", "Search songs".
QString searchPrompt(MrlSearchKind kind);
// "Artist results", "Album results", "Song results".
QString searchResultsTitle(MrlSearchKind kind);

// Library counts of a status reply: none without "tracks"; missing artists or albums count 0.
std::optional<MrlCounts> countsFromStatus(const StatusResp &status);

// Removes a leading "1-3 digits, optional space, hyphen, space" ("01 - Intro" -> "Intro") unless
// nothing would be left.
QString stripTrackNumberPrefix(const QString &title);
// A server song as a playable "mrl-" channel of this configuration.
Channel songChannel(const SubSong &song, const MrlServerAccess &access, bool stripTrackNumbers);
// A saved "mrl-" channel with the stream and cover addresses of the current configuration (the
// cover id read back from its old cover address); any other channel, or no server, unchanged.
Channel refreshedChannel(const Channel &channel, const MrlServerAccess &access);

// Which reply member a request maps into rows.
enum class MrlReplyPart {
    artistIndex,     // "artists" -> artists
    artistAlbums,    // "artist" -> albums
    albumSongs,      // "album" -> songs
    albumList,       // "albumList2" -> albums
    randomSongs,     // "randomSongs" -> songs
    genres,          // "genres" -> genres, sorted
    songsByGenre,    // "songsByGenre" -> songs
    mixes,           // "playlists" -> mixes
    playlistSongs,   // "playlist" -> songs
    searchedArtists, // "searchResult3" -> artists
    searchedAlbums,  // "searchResult3" -> albums
    searchedSongs,   // "searchResult3" -> songs
};
// Rows of a successful reply; an absent member or list gives an empty list.
MrlRows rowsFromResponse(const SubResponse &response, MrlReplyPart part, const MrlServerAccess &access,
                         bool stripTrackNumbers);
MrlAlbum albumRow(const SubAlbum &album, const MrlServerAccess &access);
// The albums of a next page whose ids are not in `shownIds`, in page order; their ids are added.
// Costs time in proportion to the page, however many albums are shown.
QList<MrlAlbum> unseenAlbums(const QList<MrlAlbum> &page, QSet<QString> &shownIds);

// What the server says of one song's audio.
struct MrlTrackAudio {
    QString codec; // never empty
    qint64 bitrateKbps = 0;
    qint64 sampleRateHz = 0;
    qint64 bitDepth = 0;
    qint64 channels = 0;
    std::optional<QString> transcodedTo;
    bool operator==(const MrlTrackAudio &) const = default;

    // "FLAC  ·  44.1 kHz  ·  16-bit  ·  1411 kbps"; zero facts and stereo/mono are left out.
    QString formatLine() const;
};
// The facts of a "getSong" reply; none without a song or without a codec or suffix.
std::optional<MrlTrackAudio> trackAudioFromResponse(const SubResponse &response);
QString codecDisplayName(const QString &name);
// "48 kHz", "44.1 kHz", "11.0 kHz".
QString sampleRateText(qint64 hertz);

} // namespace marlune::app
