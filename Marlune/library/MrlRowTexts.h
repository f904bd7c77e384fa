#pragma once
// What the library's rows and hub tiles show, as pure functions of a row's values: titles with
// their stand-ins for empty names, subtitles with counts, the tile a row begins with, a song row's
// accessibility texts and menu items, the six hub tiles and the cover candidates of their collages.

#include "Marlune/library/MrlLibrary.h"

#include <QColor>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace marlune::app {

// Joins the non-empty parts with "  ·  ".
QString joinSubtitle(const QStringList &parts);
// "1 <one>", "<n> <many>" (n grouped by `locale` when `grouped`); empty below 1.
QString countText(qint64 count, const QString &one, const QString &many, bool grouped,
                  const QLocale &locale = QLocale());

QString artistTitle(const MrlArtist &artist);
// Album counts are plain digits ("1234 albums"): the artist list is not localised.
QString artistSubtitle(const MrlArtist &artist);
QString albumTitle(const MrlAlbum &album);
QString albumSubtitle(const MrlAlbum &album);
QString genreSubtitle(const MrlGenre &genre, const QLocale &locale = QLocale());
QString mixSubtitle(const MrlMix &mix, const QLocale &locale = QLocale());

// The square a row begins with: a cover loaded from `url` (with `glyph` until it loads) or a plain
// glyph tile, round for artists.
struct MrlRowTile {
    bool cover = false;
    QString url;
    QString glyph;
    bool circle = false;
    bool operator==(const MrlRowTile &) const = default;
};
MrlRowTile artistTile();
MrlRowTile albumTile(const MrlAlbum &album);
MrlRowTile genreTile();
MrlRowTile mixTile(const MrlMix &mix);
MrlRowTile songTile(const Channel &song);

// The song row's play button: "<name>, <catName>" (the name alone without a catName), and the hint
// for its state.
QString songAccessibleLabel(const Channel &song);
QString songPlayHint(bool isCurrent, bool isPlaying);

struct MrlMenuItem {
    QString label;
    QString symbol;
    bool operator==(const MrlMenuItem &) const = default;
};
// The first and the last item of a song's menu (Play Next and Add to Queue never change).
MrlMenuItem songPlayItem(bool isCurrent);
MrlMenuItem songFavoriteItem(bool isFavorite);

// The hub's six tiles, identified by their position.
struct MrlHubTile {
    int raw = 0;
    QString title;
    QString subtitle;
    QString symbol;
    QColor tint;
    MrlDest::Kind destination = MrlDest::Kind::artists;
};
const QList<MrlHubTile> &hubTiles();
// "<title>. <subtitle>".
QString hubTileAccessibleLabel(const MrlHubTile &tile);
// The four candidate lists of a tile's collage cells: cell b starts at (raw * 4 + b) mod n of the
// hub art and steps by 5 (mod n) for n entries. No art, no cells.
QList<QStringList> hubTileArt(int raw, const QStringList &hubArt);
// What a collage cell tries, in order, until one loads: the non-empty ones of its first four.
QStringList coverCandidates(const QStringList &candidates);

// The line a rows list shows above its rows: a progress row while the first rows load, a message
// for an empty result or a failure with nothing shown, else nothing. A list with rows never shows
// an error; a reload keeps the rows and shows no progress.
struct MrlStateRow {
    enum class Kind { none, progress, message };
    Kind kind = Kind::none;
    QString message;
    bool operator==(const MrlStateRow &) const = default;
};
// `hasRows` false: nothing loaded yet; `count` the items of the rows.
MrlStateRow rowsListState(bool isLoading, bool hasRows, qsizetype count, const std::optional<QString> &error,
                          bool isSearching);
// The results title shows above the rows of a search that found something.
bool showsResultsHeader(const QString &resultsTitle, bool isSearching, qsizetype count);
// Play and Shuffle show above a non-empty song list that is not a search result.
bool showsPlayShuffle(const QString &kind, qsizetype count, bool isSearching);

} // namespace marlune::app
