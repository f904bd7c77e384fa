/*
 * Turns decoded server replies into the rows, channels and texts the library shows.
 * rowsFromResponse() picks one part of a reply and hands it to the matching row builder; an absent
 * list gives no rows and most absent fields become empty text or zero, so a sparse reply still
 * yields a list. songChannel() puts "mrl-" before a song's id, and refreshedChannel() relies on
 * that prefix to recover the id and build new links. The other functions choose titles, count
 * suffixes and the audio format line from values already at hand.
 */
#include "Marlune/library/MrlLibrary.h"

#include <QHashFunctions>
#include <QLocale>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

const QString kJoiner = u"  \u00B7  "_s;

// Nothing but tabs and Unicode space separators (a line break is not blank).
bool isBlank(const QString &text) {
    return trimSpaces(text).isEmpty();
}

// Empty parts are skipped together with their separator, so a song with an album but no artist
// shows just the album, with no stray dot.
QString joinParts(std::initializer_list<QString> parts) {
    QString out;
    for (const QString &part : parts) {
        if (part.isEmpty()) continue;
        if (!out.isEmpty()) out += kJoiner;
        out += part;
    }
    return out;
}

MrlArtist artistRow(const SubArtist &a) {
    return {a.id.value_or(QString()), a.name.value_or(QString()), a.albumCount.value_or(0)};
}

QList<MrlArtist> artistRows(const std::optional<QList<SubArtist>> &artists) {
    QList<MrlArtist> rows;
    if (!artists) return rows;
    rows.reserve(artists->size());
    for (const SubArtist &a : *artists)
        rows.append(artistRow(a));
    return rows;
}

QList<MrlAlbum> albumRows(const std::optional<QList<SubAlbum>> &albums, const MrlServerAccess &access) {
    QList<MrlAlbum> rows;
    if (!albums) return rows;
    rows.reserve(albums->size());
    for (const SubAlbum &a : *albums)
        rows.append(albumRow(a, access));
    return rows;
}

QList<Channel> songRows(const std::optional<QList<SubSong>> &songs, const MrlServerAccess &access,
                        bool strip) {
    QList<Channel> rows;
    if (!songs) return rows;
    rows.reserve(songs->size());
    for (const SubSong &s : *songs)
        rows.append(songChannel(s, access, strip));
    return rows;
}

QList<MrlGenre> genreRows(const std::optional<QList<SubGenre>> &genres) {
    // The sort key is worked out once per genre and kept beside it, so comparisons need no
    // repeated case folding.
    struct Keyed {
        QByteArray key;
        MrlGenre genre;
    };
    std::vector<Keyed> keyed;
    if (genres) {
        keyed.reserve(size_t(genres->size()));
        for (const SubGenre &g : *genres) {
            // A genre without a visible name is dropped, as its row would have no text.
            if (!g.value || isBlank(*g.value)) continue;
            // UTF-8 bytes order as Unicode scalar values do (UTF-16 units would not past U+FFFF).
            QByteArray key = g.value->toLower().normalized(QString::NormalizationForm_C).toUtf8();
            // Only the key is lower-cased and composed; the row keeps the server's spelling.
            keyed.push_back({std::move(key), {*g.value, g.songCount.value_or(0), g.albumCount.value_or(0)}});
        }
    }
    // "Rock" and "rock" have equal keys, and the stable sort leaves them in the server's order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    QList<MrlGenre> rows;
    rows.reserve(qsizetype(keyed.size()));
    for (auto &k : keyed)
        rows.append(std::move(k.genre));
    return rows;
}

QList<MrlMix> mixRows(const std::optional<QList<SubPlaylist>> &playlists, const MrlServerAccess &access) {
    QList<MrlMix> rows;
    if (!playlists) return rows;
    for (const SubPlaylist &p : *playlists) {
        const QString id = p.id.value_or(QString());
        // A playlist is a mix when the server flags it or when its id starts with "mix-"; either
        // is enough, and other playlists are left out.
        if (!p.marluneMix.value_or(false) && !id.startsWith(u"mix-"_s)) continue;
        rows.append({id, p.name.value_or(QString()), p.comment.value_or(QString()), p.songCount.value_or(0),
                     access.coverArtURL(p.coverArt.value_or(id))});
    }
    return rows;
}

} // namespace

// Here and in the overloads below, a hashed field must also be one that equality compares, or two
// equal values could hash differently and be missed in a lookup.
size_t qHash(const MrlArtist &a, size_t seed) noexcept {
    return qHashMulti(seed, a.id, a.name, a.albumCount);
}
size_t qHash(const MrlAlbum &a, size_t seed) noexcept {
    return qHashMulti(seed, a.id, a.name, a.artist, a.coverURL);
}
size_t qHash(const MrlGenre &g, size_t seed) noexcept {
    return qHashMulti(seed, g.name, g.songCount, g.albumCount);
}
size_t qHash(const MrlMix &m, size_t seed) noexcept {
    return qHashMulti(seed, m.id, m.name, m.description, m.songCount, m.coverURL);
}
// The kind is hashed too, so an artist and an album that share an id and a name still differ.
size_t qHash(const MrlDest &d, size_t seed) noexcept {
    return qHashMulti(seed, int(d.kind), d.id, d.name);
}

qsizetype rowsCount(const MrlRows &rows) {
    return std::visit([](const auto &list) { return list.size(); }, rows);
}

// Empty for destinations that have no album list type.
QString MrlDest::pagedListType() const {
    switch (kind) {
    case Kind::albums:
        return u"alphabeticalByName"_s;
    case Kind::recent:
        // "newest" is what was added last; the API's "recent" is what was played last.
        return u"newest"_s;
    default:
        return {};
    }
}

// The kind follows what the page lists: an artist's page lists albums, so it searches albums.
// Genres and mixes have no search of their own and fall to songs.
MrlSearchKind MrlDest::searchKind() const {
    switch (kind) {
    case Kind::artists:
        return MrlSearchKind::artists;
    case Kind::artist:
    case Kind::albums:
    case Kind::recent:
        return MrlSearchKind::albums;
    default:
        return MrlSearchKind::songs;
    }
}

QString countSuffix(std::optional<qint64> count) {
    // An unknown count and zero both give no suffix, so a title reads "Albums" and not "Albums
    // (0)". Otherwise the default locale formats the number: 1234 gives " (1,234)" in US English.
    if (!count || *count < 1) return {};
    return u" ("_s + QLocale().toString(*count) + u')';
}

QString destTitle(const MrlDest &dest, const std::optional<MrlCounts> &counts) {
    using K = MrlDest::Kind;
    switch (dest.kind) {
    case K::artists:
        return u"Artists"_s + countSuffix(counts ? std::optional(counts->artists) : std::nullopt);
    case K::albums:
        return u"Albums"_s + countSuffix(counts ? std::optional(counts->albums) : std::nullopt);
    case K::songs:
        return u"Songs"_s + countSuffix(counts ? std::optional(counts->songs) : std::nullopt);
    case K::recent:
        return u"Recently Added"_s;
    case K::genres:
        return u"Genres"_s;
    case K::mixes:
        return u"Mixes"_s;
    case K::artist:
        // An artist or album opened without a name gets a general title; a genre or mix shows its
        // name as it is, even when empty.
        return dest.name.isEmpty() ? u"Albums"_s : dest.name;
    case K::album:
        return dest.name.isEmpty() ? u"Album"_s : dest.name;
    case K::genre:
    case K::mix:
        return dest.name;
    }
    return {};
}

QString searchPrompt(MrlSearchKind kind) {
    static const QString prompts[] = {u"Search artists"_s, u"Search albums"_s, u"Search songs"_s};
    // The enum's value is the array index, so the texts must stay in the order of the enumerators,
    // here and in searchResultsTitle(). A new kind needs an entry in both.
    return prompts[int(kind)];
}

QString searchResultsTitle(MrlSearchKind kind) {
    static const QString titles[] = {u"Artist results"_s, u"Album results"_s, u"Song results"_s};
    return titles[int(kind)];
}

std::optional<MrlCounts> countsFromStatus(const StatusResp &status) {
    // The track count decides whether there are counts at all. Missing artist or album counts
    // become 0, which countSuffix() then hides.
    if (!status.tracks) return std::nullopt;
    return MrlCounts{*status.tracks, status.artists.value_or(0), status.albums.value_or(0)};
}

QString stripTrackNumberPrefix(const QString &title) {
    // Matches one to three digits, optional space, a hyphen and at least one space. "01 - Intro"
    // becomes "Intro", while "1999 - Live" has too many digits and "50-50" lacks the space after
    // the hyphen, so both stay whole. The Unicode option lets digits of other scripts match too.
    static const QRegularExpression prefix(u"^\\d\\d?\\d?\\s*-\\s+"_s,
                                           QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = prefix.match(title);
    if (!match.hasMatch()) return title;
    QString rest = title.mid(match.capturedEnd());
    // A title that is nothing but a prefix, such as "12 - ", is kept whole so the row does not end
    // up without a name.
    return isBlank(rest) ? title : rest;
}

Channel songChannel(const SubSong &song, const MrlServerAccess &access, bool stripTrackNumbers) {
    const QString id = song.id.value_or(QString());
    QString name = u"(unknown)"_s;
    // The placeholder is for an absent title only; a title that is present but empty stays empty.
    if (song.title) name = stripTrackNumbers ? stripTrackNumberPrefix(*song.title) : *song.title;
    // Without a cover id of its own, the song's id is used to ask for the cover.
    return Channel{u"mrl-"_s + id, std::move(name), access.coverArtURL(song.coverArt.value_or(id)),
                   joinParts({song.artist.value_or(QString()), song.album.value_or(QString())}),
                   access.streamURL(id)};
}

// Rebuilds both links of a library channel from the current server access and keeps its id and
// texts. Channels without the "mrl-" prefix come back unchanged, as do all channels while no
// server is configured.
Channel refreshedChannel(const Channel &channel, const MrlServerAccess &access) {
    if (!channel.id.startsWith(u"mrl-"_s) || !access.isConfigured()) return channel;
    // Four is the length of "mrl-": "mrl-42" gives "42".
    const QString songId = channel.id.mid(4);
    QString coverId = songId;
    const QUrl logo(channel.logo);
    if (logo.isValid()) {
        // The cover id can differ from the song id and the channel has no field for it, so it is
        // read back from the "id" item of the old logo link. It is decoded because coverArtURL()
        // is otherwise given plain ids. When the item is missing or empty, the song id serves, as
        // in songChannel().
        const auto items = QUrlQuery(logo).queryItems(QUrl::FullyDecoded);
        const auto it = std::find_if(items.cbegin(), items.cend(),
                                     [](const auto &item) { return item.first == u"id"_s; });
        if (it != items.cend() && !it->second.isEmpty()) coverId = it->second;
    }
    return Channel{channel.id, channel.name, access.coverArtURL(coverId), channel.catName,
                   access.streamURL(songId)};
}

MrlAlbum albumRow(const SubAlbum &album, const MrlServerAccess &access) {
    const QString id = album.id.value_or(QString());
    return {id, album.name.value_or(QString()), album.artist.value_or(QString()),
            access.coverArtURL(album.coverArt.value_or(id))};
}

// Filters a page against the albums already shown and adds the kept ids to shownIds for the next
// page. With "a" shown, a page of a, b, b, c returns b, b, c, and the set then holds a, b and c.
QList<MrlAlbum> unseenAlbums(const QList<MrlAlbum> &page, QSet<QString> &shownIds) {
    QList<MrlAlbum> kept;
    kept.reserve(page.size());
    for (const MrlAlbum &album : page)
        if (!shownIds.contains(album.id)) kept.append(album);
    // Only ids shown before count: two equal ids within one page both stay.
    for (const MrlAlbum &album : std::as_const(kept))
        shownIds.insert(album.id);
    return kept;
}

MrlRows rowsFromResponse(const SubResponse &r, MrlReplyPart part, const MrlServerAccess &access, bool strip) {
    // These empty values let each conditional below yield a reference to the reply's list or to an
    // empty one, without building a temporary.
    static const std::optional<QList<SubSong>> noSongs;
    static const std::optional<QList<SubAlbum>> noAlbums;
    static const std::optional<QList<SubArtist>> noArtists;
    switch (part) {
    case MrlReplyPart::artistIndex: {
        QList<MrlArtist> rows;
        // Artists arrive grouped in index sections; the groups are joined into one list in the
        // order the server sent them.
        if (r.artists && r.artists->index)
            for (const SubIndex &index : *r.artists->index)
                rows.append(artistRows(index.artist));
        return rows;
    }
    case MrlReplyPart::artistAlbums:
        return albumRows(r.artist ? r.artist->album : noAlbums, access);
    case MrlReplyPart::albumSongs:
        return songRows(r.album ? r.album->song : noSongs, access, strip);
    case MrlReplyPart::albumList:
        return albumRows(r.albumList2 ? r.albumList2->album : noAlbums, access);
    case MrlReplyPart::randomSongs:
        return songRows(r.randomSongs ? r.randomSongs->song : noSongs, access, strip);
    case MrlReplyPart::genres:
        return genreRows(r.genres ? r.genres->genre : std::nullopt);
    case MrlReplyPart::songsByGenre:
        return songRows(r.songsByGenre ? r.songsByGenre->song : noSongs, access, strip);
    case MrlReplyPart::mixes:
        return mixRows(r.playlists ? r.playlists->playlist : std::nullopt, access);
    case MrlReplyPart::playlistSongs:
        return songRows(r.playlist ? r.playlist->entry : noSongs, access, strip);
    case MrlReplyPart::searchedArtists:
        return artistRows(r.searchResult3 ? r.searchResult3->artist : noArtists);
    case MrlReplyPart::searchedAlbums:
        return albumRows(r.searchResult3 ? r.searchResult3->album : noAlbums, access);
    case MrlReplyPart::searchedSongs:
        return songRows(r.searchResult3 ? r.searchResult3->song : noSongs, access, strip);
    }
    // Reached only by a value outside the enum; the variant must still hold some list, so it is an
    // empty one.
    return QList<MrlArtist>{};
}

std::optional<MrlTrackAudio> trackAudioFromResponse(const SubResponse &response) {
    if (!response.song) return std::nullopt;
    const SubSong &song = *response.song;
    // The file suffix stands in only when the codec is absent. If the chosen text is missing or
    // empty there is no audio description at all.
    const std::optional<QString> codec = song.codec ? song.codec : song.suffix;
    if (!codec || codec->isEmpty()) return std::nullopt;
    MrlTrackAudio audio;
    audio.codec = *codec;
    // In this and the next three fields 0 means the server did not report a value, and
    // formatLine() leaves it out.
    audio.bitrateKbps = song.bitRate.value_or(0);
    audio.sampleRateHz = song.samplingRate.value_or(0);
    audio.bitDepth = song.bitDepth.value_or(0);
    audio.channels = song.channelCount.value_or(0);
    if (song.transcodedSuffix && !song.transcodedSuffix->isEmpty())
        audio.transcodedTo = song.transcodedSuffix;
    return audio;
}

// Joins what is known, format first. A flac file at 44100 Hz, 16 bits, 900 kbps and 2 channels
// reads "FLAC  ·  44.1 kHz  ·  16-bit  ·  900 kbps"; a transcoded one starts with both formats and
// an arrow between them.
QString MrlTrackAudio::formatLine() const {
    QString format = codecDisplayName(codec);
    if (transcodedTo) format += u" \u2192 "_s + codecDisplayName(*transcodedTo);
    QStringList parts{format};
    if (sampleRateHz > 0) parts.append(sampleRateText(sampleRateHz));
    if (bitDepth > 0) parts.append(QString::number(bitDepth) + u"-bit"_s);
    if (bitrateKbps > 0) parts.append(QString::number(bitrateKbps) + u" kbps"_s);
    // Mono and stereo go unmentioned; six channels add "6ch".
    if (channels > 2) parts.append(QString::number(channels) + u"ch"_s);
    return parts.join(kJoiner);
}

// Names are matched without regard to case. Vorbis and Opus need their own lines because the
// fallback would put them in capitals, and the three WMA names share one text; an unlisted "wav"
// becomes "WAV".
QString codecDisplayName(const QString &name) {
    const QString lower = name.toLower();
    if (lower == u"mp3"_s) return u"MP3"_s;
    if (lower == u"flac"_s) return u"FLAC"_s;
    if (lower == u"alac"_s) return u"ALAC"_s;
    if (lower == u"aac"_s) return u"AAC"_s;
    if (lower == u"vorbis"_s) return u"Vorbis"_s;
    if (lower == u"opus"_s) return u"Opus"_s;
    if (lower == u"wmav2"_s || lower == u"wmav1"_s || lower == u"wma"_s) return u"WMA"_s;
    return name.toUpper();
}

QString sampleRateText(qint64 hertz) {
    const double kilohertz = double(hertz) / 1000.0;
    // Whole kilohertz show no decimal: 48000 gives "48 kHz". Other rates are rounded to one, so
    // 44100 gives "44.1 kHz" and 11025 gives "11.0 kHz".
    if (kilohertz == std::floor(kilohertz)) return QString::number(qint64(kilohertz)) + u" kHz"_s;
    return QString::asprintf("%.1f", kilohertz) + u" kHz"_s;
}

} // namespace marlune::app
