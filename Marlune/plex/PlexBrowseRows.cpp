/*
 * Adapts the store's level model to the rows the browser draws, adding a Playlists row on the home
 * level and turning raw values into display text. A reset of the source runs sourceReset(), which
 * recounts the rows and resets this model too; data() then maps a row back through sourceRow() and
 * reads the source on demand, so the records are not copied. The playing track is held here as an
 * id and compared in data().
 */
#include "Marlune/plex/PlexBrowseRows.h"

#include "Marlune/plex/PlexRowText.h"

#include <variant>

namespace marlune::app {

PlexBrowseRows::PlexBrowseRows(QObject *parent) : QAbstractListModel(parent) {}

void PlexBrowseRows::setSource(PlexLevelModel *source) {
    if (source == source_) return;
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    // The store's model only ever resets (a level is replaced whole).
    if (source_) connect(source_, &QAbstractItemModel::modelReset, this, &PlexBrowseRows::sourceReset);
    // Called directly as well, since a source that is already filled will not emit modelReset for
    // this change.
    sourceReset();
}

void PlexBrowseRows::sourceReset() {
    beginResetModel();
    // count_ changes only between begin and end, so rowCount() keeps the old value until the view
    // is told. Three libraries give 4 rows, three albums give 3.
    count_ = source_ ? source_->rowCount() + (hasPlaylistsRow() ? 1 : 0) : 0;
    endResetModel();
    Q_EMIT countChanged();
}

bool PlexBrowseRows::hasPlaylistsRow() const {
    return source_ && source_->content() && std::holds_alternative<PlexHome>(*source_->content());
}

bool PlexBrowseRows::isTracks() const {
    return source_ && source_->content() && std::holds_alternative<PlexTrackList>(*source_->content());
}

int PlexBrowseRows::sourceRow(int row) const {
    return hasPlaylistsRow() ? row - 1 : row;
}

// Gives the first row with that id, or -1 for an empty id or a level without tracks.
int PlexBrowseRows::rowOfTrack(const QString &id) const {
    if (id.isEmpty() || !isTracks()) return -1;
    const auto &tracks = std::get<PlexTrackList>(*source_->content()).tracks;
    for (int row = 0; row < tracks.size(); ++row)
        if (tracks.at(row).id == id) return row;
    return -1;
}

void PlexBrowseRows::setCurrentTrackId(const QString &id) {
    if (id == currentTrackId_) return;
    // Looked up before the id is replaced, as the old row must lose its mark.
    const int before = rowOfTrack(currentTrackId_);
    currentTrackId_ = id;
    const int after = rowOfTrack(currentTrackId_);
    // DurationRole goes along because data() blanks the duration of the current track.
    const QList<int> roles{IsCurrentRole, DurationRole};
    for (const int row : {before, after})
        if (row >= 0) Q_EMIT dataChanged(index(row), index(row), roles);
}

int PlexBrowseRows::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count_;
}

QVariant PlexBrowseRows::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !source_)
        return {};
    if (hasPlaylistsRow() && index.row() == 0) {
        switch (role) {
        case IdRole:
            return QString::fromLatin1(kPlaylistsRowId);
        case TitleRole:
            return QStringLiteral("Playlists");
        case SymbolRole:
            return QString::fromLatin1(kPlaylistsSymbol);
        default:
            return {};
        }
    }
    const QModelIndex from = source_->index(sourceRow(index.row()));
    switch (role) {
    case IdRole:
        return from.data(PlexLevelModel::IdRole);
    case TitleRole:
        return from.data(PlexLevelModel::TitleRole);
    case SubtitleRole:
        // toString() turns an absent value into an empty string, so QML gets text either way.
        return from.data(PlexLevelModel::SubtitleRole).toString();
    case ThumbURLRole:
        return from.data(PlexLevelModel::ThumbURLRole).toUrl().toString();
    case SymbolRole:
        return hasPlaylistsRow() ? QString::fromLatin1(kLibrarySymbol) : QString();
    case ArtistRole:
        return from.data(PlexLevelModel::ArtistRole).toString();
    case NumberRole: {
        // Validity decides, not the value: a track number of 0 is shown as 0, and only a missing
        // one as a dash.
        const QVariant number = from.data(PlexLevelModel::TrackNumberRole);
        return plexTrackNumberText(number.isValid() ? std::optional(number.toLongLong()) : std::nullopt);
    }
    case DurationRole: {
        const QVariant duration = from.data(PlexLevelModel::DurationRole);
        if (!duration.isValid() || data(index, IsCurrentRole).toBool()) return QString();
        return plexDurationText(duration.toDouble());
    }
    case IsCurrentRole:
        return isTracks() && !currentTrackId_.isEmpty() &&
               from.data(PlexLevelModel::IdRole).toString() == currentTrackId_;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlexBrowseRows::roleNames() const {
    return {
        {IdRole, "itemId"},         {TitleRole, "title"},       {SubtitleRole, "subtitle"},
        {ThumbURLRole, "thumbURL"}, {SymbolRole, "symbol"},     {ArtistRole, "artist"},
        {NumberRole, "number"},     {DurationRole, "duration"}, {IsCurrentRole, "isCurrent"},
    };
}

} // namespace marlune::app

#include "moc_PlexBrowseRows.cpp"
