/*
 * Presents the content of the shown level as a flat list model. The content is one variant, so
 * rowCount() and data() use std::visit to pick the list it holds, and data() hands the record to a
 * helper for its type. setContent() is the one way the rows change, by a full model reset, which
 * PlexBrowseRows listens for.
 */
#include "Marlune/plex/PlexLevelModel.h"

namespace marlune::app {

namespace {

// Merges several lambdas into one overload set for std::visit. A new alternative in
// PlexBrowseContent without a matching lambda stops the build instead of being missed at run time.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

QVariant libraryData(const PlexLibrary &library, int role) {
    switch (role) {
    case PlexLevelModel::IdRole:
        return library.id;
    case PlexLevelModel::TitleRole:
        return library.title;
    default:
        return {};
    }
}

// Serves playlists too, as they are kept as PlexAlbum records.
QVariant albumData(const PlexAlbum &album, int role) {
    switch (role) {
    case PlexLevelModel::IdRole:
        return album.id;
    case PlexLevelModel::TitleRole:
        return album.title;
    case PlexLevelModel::SubtitleRole:
        return album.subtitle;
    case PlexLevelModel::ThumbURLRole:
        // Both arms are QVariant, so a missing cover gives an invalid value and not an empty URL.
        return album.thumbURL ? QVariant(*album.thumbURL) : QVariant();
    default:
        return {};
    }
}

QVariant trackData(const PlexTrack &track, int role) {
    switch (role) {
    case PlexLevelModel::IdRole:
        return track.id;
    case PlexLevelModel::TitleRole:
        return track.title;
    case PlexLevelModel::ArtistRole:
        return track.artist;
    case PlexLevelModel::AlbumRole:
        return track.album;
    case PlexLevelModel::TrackNumberRole:
        return track.trackNumber ? QVariant(qint64(*track.trackNumber)) : QVariant();
    case PlexLevelModel::DurationRole:
        return track.duration ? QVariant(*track.duration) : QVariant();
    default:
        return {};
    }
}

} // namespace

void PlexLevelModel::setContent(std::optional<PlexBrowseContent> content) {
    // Equal content causes no reset, so attached views are left alone.
    if (content == content_) return;
    // Taken before the reset: replacing 10 albums by 10 tracks resets the model but does not
    // signal count.
    const int before = rowCount();
    beginResetModel();
    content_ = std::move(content);
    endResetModel();
    if (rowCount() != before) Q_EMIT countChanged();
}

int PlexLevelModel::rowCount(const QModelIndex &parent) const {
    // Rows have no children in a flat list, so a valid parent has 0 rows.
    if (parent.isValid() || !content_) return 0;
    return std::visit(Overloaded{
                          [](const PlexHome &c) { return int(c.libraries.size()); },
                          [](const PlexAlbumList &c) { return int(c.albums.size()); },
                          [](const PlexPlaylistList &c) { return int(c.playlists.size()); },
                          [](const PlexTrackList &c) { return int(c.tracks.size()); },
                      },
                      *content_);
}

QVariant PlexLevelModel::data(const QModelIndex &index, int role) const {
    // checkIndex() keeps the row within the current list, which at() requires.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !content_)
        return {};
    const int row = index.row();
    return std::visit(Overloaded{
                          [&](const PlexHome &c) { return libraryData(c.libraries.at(row), role); },
                          [&](const PlexAlbumList &c) { return albumData(c.albums.at(row), role); },
                          [&](const PlexPlaylistList &c) { return albumData(c.playlists.at(row), role); },
                          [&](const PlexTrackList &c) { return trackData(c.tracks.at(row), role); },
                      },
                      *content_);
}

QHash<int, QByteArray> PlexLevelModel::roleNames() const {
    return {
        {IdRole, "itemId"},
        {TitleRole, "title"},
        {SubtitleRole, "subtitle"},
        {ThumbURLRole, "thumbURL"},
        {ArtistRole, "artist"},
        {AlbumRole, "album"},
        {TrackNumberRole, "trackNumber"},
        {DurationRole, "duration"},
    };
}

} // namespace marlune::app

#include "moc_PlexLevelModel.cpp"
