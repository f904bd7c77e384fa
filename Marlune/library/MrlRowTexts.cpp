/*
 * Turns the values of a row into the words, glyphs and cover choices shown for it. Subtitles with
 * counts are built from countText and joinSubtitle, which leave out what is empty, so a missing
 * count leaves no gap. Only the hub tile table is kept between calls, built once and shared. The
 * last three functions decide which line, header or buttons go with a rows list.
 */
#include "Marlune/library/MrlRowTexts.h"

using namespace Qt::StringLiterals;

namespace marlune::app {

QString joinSubtitle(const QStringList &parts) {
    QString out;
    for (const QString &part : parts) {
        // Skipped before the separator is added, so {"", "12 songs"} gives "12 songs" with no
        // stray dot.
        if (part.isEmpty()) continue;
        if (!out.isEmpty()) out += u"  \u00B7  "_s;
        out += part;
    }
    return out;
}

QString countText(qint64 count, const QString &one, const QString &many, bool grouped,
                  const QLocale &locale) {
    // Zero and negative counts give no text, and joinSubtitle then drops the part. In a US English
    // locale 1234 songs read "1,234 songs" when grouped, "1234 songs" when not.
    if (count < 1) return {};
    if (count == 1) return u"1 "_s + one;
    return (grouped ? locale.toString(count) : QString::number(count)) + u' ' + many;
}

QString artistTitle(const MrlArtist &artist) {
    return artist.name.isEmpty() ? u"(unknown artist)"_s : artist.name;
}

QString artistSubtitle(const MrlArtist &artist) {
    return countText(artist.albumCount, u"album"_s, u"albums"_s, false);
}

QString albumTitle(const MrlAlbum &album) {
    return album.name.isEmpty() ? u"(untitled album)"_s : album.name;
}

QString albumSubtitle(const MrlAlbum &album) {
    return album.artist;
}

QString genreSubtitle(const MrlGenre &genre, const QLocale &locale) {
    return joinSubtitle({countText(genre.songCount, u"song"_s, u"songs"_s, true, locale),
                         countText(genre.albumCount, u"album"_s, u"albums"_s, true, locale)});
}

QString mixSubtitle(const MrlMix &mix, const QLocale &locale) {
    return joinSubtitle({mix.description, countText(mix.songCount, u"song"_s, u"songs"_s, true, locale)});
}

MrlRowTile artistTile() {
    return {false, {}, u"person.fill"_s, true};
}

MrlRowTile albumTile(const MrlAlbum &album) {
    // Marked as a cover even without an address, unlike mixTile, which falls back to the plain
    // glyph tile.
    return {true, album.coverURL, u"music.note"_s, false};
}

MrlRowTile genreTile() {
    return {false, {}, u"guitars.fill"_s, false};
}

MrlRowTile mixTile(const MrlMix &mix) {
    return {!mix.coverURL.isEmpty(), mix.coverURL, u"sparkles"_s, false};
}

MrlRowTile songTile(const Channel &song) {
    return {true, song.logo, u"music.note"_s, false};
}

QString songAccessibleLabel(const Channel &song) {
    return song.catName.isEmpty() ? song.name : song.name + u", "_s + song.catName;
}

QString songPlayHint(bool isCurrent, bool isPlaying) {
    if (!isCurrent) return u"Plays this song, then the rest of the list."_s;
    return isPlaying ? u"Playing. Activate to stop."_s : u"Paused. Activate to stop."_s;
}

MrlMenuItem songPlayItem(bool isCurrent) {
    return isCurrent ? MrlMenuItem{u"Stop"_s, u"stop.fill"_s} : MrlMenuItem{u"Play"_s, u"play.fill"_s};
}

MrlMenuItem songFavoriteItem(bool isFavorite) {
    return isFavorite ? MrlMenuItem{u"Remove from Favorites"_s, u"star.slash"_s}
                      : MrlMenuItem{u"Add to Favorites"_s, u"star"_s};
}

const QList<MrlHubTile> &hubTiles() {
    using K = MrlDest::Kind;
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // Each raw equals the tile's position in the list.
    static const QList<MrlHubTile> kTiles{
        {0, u"Artists"_s, u"Browse by artist"_s, u"person.fill"_s, QColor(47, 155, 255), K::artists},
        {1, u"Albums"_s, u"All albums, A\u2013Z"_s, u"square.stack.fill"_s, QColor(154, 92, 255), K::albums},
        {2, u"Songs"_s, u"Shuffle everything"_s, u"music.note"_s, QColor(24, 214, 198), K::songs},
        {3, u"Genres"_s, u"Browse by genre"_s, u"guitars.fill"_s, QColor(255, 184, 77), K::genres},
        {4, u"Mixes"_s, u"Playlists that build themselves"_s, u"sparkles"_s, QColor(255, 111, 181), K::mixes},
        {5, u"Recently Added"_s, u"Newest in your library"_s, u"clock.fill"_s, QColor(255, 138, 50),
         K::recent},
    };
    return kTiles;
}

QString hubTileAccessibleLabel(const MrlHubTile &tile) {
    return tile.title + u". "_s + tile.subtitle;
}

QList<QStringList> hubTileArt(int raw, const QStringList &hubArt) {
    const qsizetype n = hubArt.size();
    // Also keeps the remainders below from dividing by zero.
    if (n == 0) return {};
    QList<QStringList> cells;
    cells.reserve(4);
    for (int b = 0; b < 4; ++b) {
        // With 12 entries, cell 2 of tile 1 starts at (1 * 4 + 2) % 12 = 6 and goes on with 11, 4,
        // 9. As 5 and 12 share no factor, its list holds every entry once.
        const qsizetype start = (qsizetype(raw) * 4 + b) % n;
        QStringList list;
        list.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            list.append(hubArt.at((start + 5 * i) % n));
        cells.append(std::move(list));
    }
    return cells;
}

QStringList coverCandidates(const QStringList &candidates) {
    QStringList tried;
    // The cut comes before the filter, so an empty entry uses up one of the four tries: {"", a, b,
    // c, d} gives a, b, c.
    for (const QString &url : candidates.mid(0, 4))
        if (!url.isEmpty()) tried.append(url);
    return tried;
}

MrlStateRow rowsListState(bool isLoading, bool hasRows, qsizetype count, const std::optional<QString> &error,
                          bool isSearching) {
    const bool empty = !hasRows || count == 0;
    // Tested before the error, so an empty list that is loading shows progress even if an error is
    // set.
    if (isLoading && empty) return {MrlStateRow::Kind::progress, {}};
    if (!error && hasRows && count == 0)
        return {MrlStateRow::Kind::message, isSearching ? u"No matches."_s : u"Nothing here yet."_s};
    if (error && empty) return {MrlStateRow::Kind::message, u"Couldn't reach the server: "_s + *error};
    // Reached when there are rows to show, where a reload or an error stays silent, and before a
    // first load has begun.
    return {};
}

bool showsResultsHeader(const QString &resultsTitle, bool isSearching, qsizetype count) {
    return !resultsTitle.isEmpty() && isSearching && count > 0;
}

bool showsPlayShuffle(const QString &kind, qsizetype count, bool isSearching) {
    // The kind is compared as text with the name MrlRowsModel::kindName() gives a song list.
    return kind == u"songs" && count > 0 && !isSearching;
}

} // namespace marlune::app
