#pragma once
// The rows of one library list (a page or a search result) for the views: one row per artist,
// album, song, genre or mix, or no result at all (`hasRows` false: nothing has loaded yet, or the
// last search failed). A new result of another kind resets the model; one of the same kind (a
// reload) changes only the rows that differ, so the view keeps its scroll position; a further page
// of albums is inserted at the end. Main thread only.
//
// Roles: rowId (artist/album/mix id, genre name, song channel id), name, artist (an album's),
// albumCount, songCount, coverURL (album and mix cover, song logo), description (a mix's),
// catName and url (a song's); what a row shows: title, subtitle, its tile (tileIsCover, tileURL,
// tileGlyph, tileCircle) and accessibleLabel; and a song's state from `actions`: isCurrent,
// isFavorite, playHint and its menu's first and last items. A change of the actions' playing song,
// flag or favourites updates only the song rows it touches.

#include "Marlune/library/MrlActions.h"
#include "Marlune/library/MrlLibrary.h"

#include <QAbstractListModel>
#include <QPointer>

#include <optional>

namespace marlune::app {

class MrlRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool hasRows READ hasRows NOTIFY rowsChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged FINAL)
    // "artists", "albums", "songs", "genres", "mixes"; empty without rows.
    Q_PROPERTY(QString kind READ kindName NOTIFY rowsChanged FINAL)
    // The window's playing song, flag and favourites, which song rows show; may be null.
    Q_PROPERTY(marlune::app::MrlActions *actions READ actions WRITE setActions NOTIFY actionsChanged FINAL)
public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        NameRole,
        ArtistRole,
        AlbumCountRole,
        SongCountRole,
        CoverURLRole,
        DescriptionRole,
        CatNameRole,
        UrlRole,
        TitleRole,
        SubtitleRole,
        TileIsCoverRole,
        TileURLRole,
        TileGlyphRole,
        TileCircleRole,
        AccessibleLabelRole,
        IsCurrentRole,
        IsFavoriteRole,
        PlayHintRole,
        PlayItemLabelRole,
        PlayItemSymbolRole,
        FavoriteItemLabelRole,
        FavoriteItemSymbolRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::optional<MrlRows> &rows() const { return rows_; }
    bool hasRows() const { return rows_.has_value(); }
    int count() const { return rows_ ? int(rowsCount(*rows_)) : 0; }
    QString kindName() const;
    // The songs of a song list, in order (what a tap on a row plays); empty for other kinds.
    QList<Channel> songs() const;

    // Replaces the whole result (none clears it); a list of the same kind as the one shown is
    // changed in place with row inserts, removes and dataChanged rather than a reset.
    void setRows(std::optional<MrlRows> rows);
    // Appends albums to an album list (the next page); ignored for any other kind.
    void appendAlbums(const QList<MrlAlbum> &albums);

    MrlActions *actions() const { return actions_; }
    void setActions(MrlActions *actions);

Q_SIGNALS:
    void rowsChanged();
    void actionsChanged();

private:
    QVariant songField(const Channel &song, int role) const;
    void currentIdChanged(const QString &previous);
    void songStateChanged(const QList<int> &roles, const QString &onlyId = {});
    template <typename T> void replaceInPlace(QList<T> &shown, QList<T> fresh);

    std::optional<MrlRows> rows_;
    QPointer<MrlActions> actions_;
};

} // namespace marlune::app
