#pragma once
// The rows of one library list (a page or a search result) for the views: one row per artist,
// album, song, genre or mix, or no result at all (`hasRows` false: nothing has loaded yet, or the
// last search failed). A new result resets the model; a further page of albums is inserted at the
// end. Main thread only.
//
// Roles: rowId (artist/album/mix id, genre name, song channel id), name, artist (an album's),
// albumCount, songCount, coverURL (album and mix cover, song logo), description (a mix's),
// catName and url (a song's).

#include "Marlune/library/MrlLibrary.h"

#include <QAbstractListModel>

#include <optional>

namespace marlune::app {

class MrlRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool hasRows READ hasRows NOTIFY rowsChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged FINAL)
    // "artists", "albums", "songs", "genres", "mixes"; empty without rows.
    Q_PROPERTY(QString kind READ kindName NOTIFY rowsChanged FINAL)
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

    // Replaces the whole result (none clears it).
    void setRows(std::optional<MrlRows> rows);
    // Appends albums to an album list (the next page); ignored for any other kind.
    void appendAlbums(const QList<MrlAlbum> &albums);

Q_SIGNALS:
    void rowsChanged();

private:
    std::optional<MrlRows> rows_;
};

} // namespace marlune::app
