/*
 * Turns reply bytes into typed records by walking the parsed JSON. Both entry points pass the body
 * through parseObject, then fill a record with overloaded read calls, where the type of the
 * destination field picks the check. For nested records read calls decode and decode calls read
 * again, so overload choice alone drives the descent. A Mismatch thrown at any depth unwinds to
 * the entry point, which answers nullopt.
 */
#include "Marlune/library/SubEnvelope.h"

#include "Marlune/model/JsonCoding.h"

#include <cmath>
#include <cstdint>

namespace marlune::app {

namespace {

// Thrown on the first type mismatch; caught once at the top so no partial record escapes.
struct Mismatch {};

// The value of `key`, or null when the key is missing or JSON null (both mean absent).
const Json *member(const Json &object, const char *key) {
    // The result points into `object`, so it is good only while the parsed tree lives; the entry
    // points hold the root in a local until decoding ends.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Without this test a record sent as "x" or [] would decode with every field absent, because find
// on a non-object just finds nothing.
const Json &requireObject(const Json &value) {
    if (!value.is_object()) throw Mismatch{};
    return value;
}

void read(const Json &object, const char *key, std::optional<QString> &out) {
    const Json *v = member(object, key);
    if (!v) return;
    if (!v->is_string()) throw Mismatch{};
    // Passing the length keeps a text with an embedded NUL whole.
    const auto &s = v->get_ref<const std::string &>();
    out = QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void read(const Json &object, const char *key, std::optional<qint64> &out) {
    const Json *v = member(object, key);
    if (!v) return;
    // Tested first because is_number_integer is also true for unsigned values, and
    // 9223372036854775808 read as a signed number would turn negative.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > std::uint64_t(INT64_MAX)) throw Mismatch{};
        out = qint64(u);
    } else if (v->is_number_integer()) {
        out = v->get<std::int64_t>();
    } else if (v->is_number_float()) {
        // A whole value written with a fraction or exponent (3.0, 1e3) is still that integer.
        const double d = v->get<double>();
        // The bounds differ on purpose: -2^63 fits qint64 exactly, while 2^63 is one past its
        // maximum. INT64_MAX itself has no exact double and rounds up to 2^63, hence >= and not >.
        // Casting a value outside this range would be undefined behaviour.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0)
            throw Mismatch{};
        out = qint64(d);
    } else {
        throw Mismatch{};
    }
}

void read(const Json &object, const char *key, std::optional<bool> &out) {
    const Json *v = member(object, key);
    if (!v) return;
    if (!v->is_boolean()) throw Mismatch{};
    out = v->get<bool>();
}

// These must stand before the read templates: the unnamed namespace is not searched by
// argument-dependent lookup, so a template finds just the decode overloads declared ahead of it. A
// new record type needs its line here too.
void decode(const Json &j, SubError &e);
void decode(const Json &j, SubArtist &a);
void decode(const Json &j, SubIndex &i);
void decode(const Json &j, SubArtists &a);
void decode(const Json &j, SubAlbum &a);
void decode(const Json &j, SubArtistDetail &a);
void decode(const Json &j, SubSong &s);
void decode(const Json &j, SubAlbumDetail &a);
void decode(const Json &j, SubAlbumList2 &l);
void decode(const Json &j, SubSongList &l);
void decode(const Json &j, SubSearchResult3 &r);
void decode(const Json &j, SubGenre &g);
void decode(const Json &j, SubGenres &g);
void decode(const Json &j, SubPlaylist &p);
void decode(const Json &j, SubPlaylists &p);
void decode(const Json &j, SubPlaylistDetail &p);
void decode(const Json &j, SubResponse &r);

// An empty object {} gives a present record with every field absent, whereas a missing key or null
// leaves `out` unset.
template <class Record> void read(const Json &object, const char *key, std::optional<Record> &out) {
    const Json *v = member(object, key);
    if (!v) return;
    Record record;
    decode(requireObject(*v), record);
    out = std::move(record);
}

// Partial ordering prefers this overload to the one above for list fields. An array [] gives a
// present, empty list. [null] fails, because elements go straight to requireObject and not through
// member, which would take null as absent.
template <class Record> void read(const Json &object, const char *key, std::optional<QList<Record>> &out) {
    const Json *v = member(object, key);
    if (!v) return;
    if (!v->is_array()) throw Mismatch{};
    QList<Record> list;
    list.reserve(qsizetype(v->size()));
    for (const Json &element : *v) {
        Record record;
        decode(requireObject(element), record);
        list.append(std::move(record));
    }
    out = std::move(list);
}

// The decode bodies pair key texts with fields. A key that is not found raises nothing, so a
// misspelt one shows up only as a field that stays absent.
void decode(const Json &j, SubError &e) {
    read(j, "code", e.code);
    read(j, "message", e.message);
}

void decode(const Json &j, SubArtist &a) {
    read(j, "id", a.id);
    read(j, "name", a.name);
    read(j, "albumCount", a.albumCount);
}

void decode(const Json &j, SubIndex &i) {
    read(j, "name", i.name);
    read(j, "artist", i.artist);
}

void decode(const Json &j, SubArtists &a) {
    read(j, "index", a.index);
}

void decode(const Json &j, SubAlbum &a) {
    read(j, "id", a.id);
    read(j, "name", a.name);
    read(j, "artist", a.artist);
    read(j, "artistId", a.artistId);
    read(j, "year", a.year);
    read(j, "songCount", a.songCount);
    read(j, "coverArt", a.coverArt);
}

void decode(const Json &j, SubArtistDetail &a) {
    read(j, "id", a.id);
    read(j, "name", a.name);
    read(j, "album", a.album);
}

void decode(const Json &j, SubSong &s) {
    read(j, "id", s.id);
    read(j, "title", s.title);
    read(j, "artist", s.artist);
    read(j, "album", s.album);
    read(j, "albumId", s.albumId);
    read(j, "year", s.year);
    read(j, "genre", s.genre);
    read(j, "track", s.track);
    read(j, "duration", s.duration);
    read(j, "suffix", s.suffix);
    read(j, "coverArt", s.coverArt);
    read(j, "codec", s.codec);
    read(j, "bitRate", s.bitRate);
    read(j, "samplingRate", s.samplingRate);
    read(j, "bitDepth", s.bitDepth);
    read(j, "channelCount", s.channelCount);
    read(j, "transcodedSuffix", s.transcodedSuffix);
}

void decode(const Json &j, SubAlbumDetail &a) {
    read(j, "id", a.id);
    read(j, "name", a.name);
    read(j, "artist", a.artist);
    read(j, "song", a.song);
}

void decode(const Json &j, SubAlbumList2 &l) {
    read(j, "album", l.album);
}

void decode(const Json &j, SubSongList &l) {
    read(j, "song", l.song);
}

void decode(const Json &j, SubSearchResult3 &r) {
    read(j, "artist", r.artist);
    read(j, "album", r.album);
    read(j, "song", r.song);
}

void decode(const Json &j, SubGenre &g) {
    read(j, "value", g.value);
    read(j, "songCount", g.songCount);
    read(j, "albumCount", g.albumCount);
}

void decode(const Json &j, SubGenres &g) {
    read(j, "genre", g.genre);
}

void decode(const Json &j, SubPlaylist &p) {
    read(j, "id", p.id);
    read(j, "name", p.name);
    read(j, "comment", p.comment);
    read(j, "songCount", p.songCount);
    read(j, "coverArt", p.coverArt);
    read(j, "marluneMix", p.marluneMix);
}

void decode(const Json &j, SubPlaylists &p) {
    read(j, "playlist", p.playlist);
}

void decode(const Json &j, SubPlaylistDetail &p) {
    read(j, "id", p.id);
    read(j, "name", p.name);
    read(j, "entry", p.entry);
}

// One key can need different shapes at different levels: "artist" is an object here, a string in
// SubAlbum and an array in SubIndex. The status text is stored without being judged, so a reply
// that reports an error still decodes.
void decode(const Json &j, SubResponse &r) {
    read(j, "status", r.status);
    read(j, "serverVersion", r.serverVersion);
    read(j, "error", r.error);
    read(j, "artists", r.artists);
    read(j, "artist", r.artist);
    read(j, "album", r.album);
    read(j, "albumList2", r.albumList2);
    read(j, "randomSongs", r.randomSongs);
    read(j, "songsByGenre", r.songsByGenre);
    read(j, "searchResult3", r.searchResult3);
    read(j, "genres", r.genres);
    read(j, "playlists", r.playlists);
    read(j, "playlist", r.playlist);
    read(j, "song", r.song);
}

// Folds text that does not parse and valid JSON of another shape, such as [] or 5, into one
// nullopt.
std::optional<Json> parseObject(const QByteArray &body) {
    std::optional<Json> j = json::parse(body);
    if (!j || !j->is_object()) return std::nullopt;
    return j;
}

} // namespace

std::optional<SubEnvelope> decodeSubEnvelope(const QByteArray &body) {
    const auto root = parseObject(body);
    if (!root) return std::nullopt;
    const Json *response = member(*root, "subsonic-response");
    if (!response || !response->is_object()) return std::nullopt;
    // Only Mismatch is turned into nullopt; any other exception passes through to the caller.
    try {
        SubEnvelope envelope;
        decode(*response, envelope.subsonicResponse);
        return envelope;
    } catch (const Mismatch &) {
        return std::nullopt;
    }
}

// Reads from the root itself and requires no key, so {} decodes to three absent counts.
std::optional<StatusResp> decodeStatusResp(const QByteArray &body) {
    const auto root = parseObject(body);
    if (!root) return std::nullopt;
    try {
        StatusResp status;
        read(*root, "tracks", status.tracks);
        read(*root, "artists", status.artists);
        read(*root, "albums", status.albums);
        return status;
    } catch (const Mismatch &) {
        return std::nullopt;
    }
}

} // namespace marlune::app
