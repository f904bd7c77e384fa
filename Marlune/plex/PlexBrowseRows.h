#pragma once
// The rows the Plex browser draws for the level shown: on the home level a "Playlists" row and then
// the libraries, on the albums and playlists levels the cards, on a tracks level the tracks with
// their number, duration and playing mark. Follows the store's level rows (a new level replaces the
// rows whole); a change of the playing track changes only the rows it touches.

#include "Marlune/plex/PlexLevelModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {

class PlexBrowseRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by PlexBrowsePresenter")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,  // cards
        ThumbURLRole,  // cards; empty: the placeholder
        SymbolRole,    // home rows
        ArtistRole,    // tracks
        NumberRole,    // tracks: the number or an en dash
        DurationRole,  // tracks: "m:ss" while not playing and the duration is known, else empty
        IsCurrentRole, // tracks: the player plays this one
    };
    Q_ENUM(Role)

    static constexpr auto kPlaylistsRowId = "playlists";
    static constexpr auto kPlaylistsSymbol = "music.note.list";
    static constexpr auto kLibrarySymbol = "music.note.house";

    explicit PlexBrowseRows(QObject *parent = nullptr);

    // The store's rows of the level shown; none: no rows.
    void setSource(PlexLevelModel *source);
    void setCurrentTrackId(const QString &id);
    int count() const { return rowCount(); }
    // The home level's first row stands for the playlists, not for a row of the store.
    bool hasPlaylistsRow() const;
    // The store's row for one of ours; -1 for the playlists row.
    int sourceRow(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void sourceReset();
    bool isTracks() const;
    int rowOfTrack(const QString &id) const;

    QPointer<PlexLevelModel> source_;
    QString currentTrackId_;
    int count_ = 0;
};

} // namespace marlune::app
