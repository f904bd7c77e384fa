#pragma once
// The rows of the Plex level shown: libraries, album or playlist cards, or tracks. Replaced whole
// when the level changes. A role a row's kind does not have answers an invalid QVariant.

#include "Marlune/plex/PlexBrowse.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marlune::app {

class PlexLevelModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by PlexStore")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,    // albums and playlists
        ThumbURLRole,    // albums and playlists; a URL carrying the token, for the image loader only
        ArtistRole,      // tracks
        AlbumRole,       // tracks
        TrackNumberRole, // tracks; invalid when the track has none
        DurationRole,    // tracks, seconds; invalid when unknown
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    void setContent(std::optional<PlexBrowseContent> content);
    const std::optional<PlexBrowseContent> &content() const { return content_; }
    int count() const { return rowCount(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    std::optional<PlexBrowseContent> content_;
};

} // namespace marlune::app
