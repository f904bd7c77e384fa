#include "Marlune/library/MrlRowsModel.h"

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

QVariant field(const MrlArtist &a, int role) {
    switch (role) {
    case MrlRowsModel::RowIdRole:
        return a.id;
    case MrlRowsModel::NameRole:
        return a.name;
    case MrlRowsModel::AlbumCountRole:
        return a.albumCount;
    default:
        return {};
    }
}

QVariant field(const MrlAlbum &a, int role) {
    switch (role) {
    case MrlRowsModel::RowIdRole:
        return a.id;
    case MrlRowsModel::NameRole:
        return a.name;
    case MrlRowsModel::ArtistRole:
        return a.artist;
    case MrlRowsModel::CoverURLRole:
        return a.coverURL;
    default:
        return {};
    }
}

QVariant field(const Channel &c, int role) {
    switch (role) {
    case MrlRowsModel::RowIdRole:
        return c.id;
    case MrlRowsModel::NameRole:
        return c.name;
    case MrlRowsModel::CoverURLRole:
        return c.logo;
    case MrlRowsModel::CatNameRole:
        return c.catName;
    case MrlRowsModel::UrlRole:
        return c.url;
    default:
        return {};
    }
}

QVariant field(const MrlGenre &g, int role) {
    switch (role) {
    case MrlRowsModel::RowIdRole:
    case MrlRowsModel::NameRole:
        return g.name;
    case MrlRowsModel::SongCountRole:
        return g.songCount;
    case MrlRowsModel::AlbumCountRole:
        return g.albumCount;
    default:
        return {};
    }
}

QVariant field(const MrlMix &m, int role) {
    switch (role) {
    case MrlRowsModel::RowIdRole:
        return m.id;
    case MrlRowsModel::NameRole:
        return m.name;
    case MrlRowsModel::DescriptionRole:
        return m.description;
    case MrlRowsModel::SongCountRole:
        return m.songCount;
    case MrlRowsModel::CoverURLRole:
        return m.coverURL;
    default:
        return {};
    }
}

} // namespace

int MrlRowsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant MrlRowsModel::data(const QModelIndex &index, int role) const {
    if (!rows_ || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return std::visit([&](const auto &list) { return field(list.at(index.row()), role); }, *rows_);
}

QHash<int, QByteArray> MrlRowsModel::roleNames() const {
    return {{RowIdRole, "rowId"},
            {NameRole, "name"},
            {ArtistRole, "artist"},
            {AlbumCountRole, "albumCount"},
            {SongCountRole, "songCount"},
            {CoverURLRole, "coverURL"},
            {DescriptionRole, "description"},
            {CatNameRole, "catName"},
            {UrlRole, "url"}};
}

QString MrlRowsModel::kindName() const {
    if (!rows_) return {};
    switch (rowsKind(*rows_)) {
    case MrlRowsKind::artists:
        return u"artists"_s;
    case MrlRowsKind::albums:
        return u"albums"_s;
    case MrlRowsKind::songs:
        return u"songs"_s;
    case MrlRowsKind::genres:
        return u"genres"_s;
    case MrlRowsKind::mixes:
        return u"mixes"_s;
    }
    return {};
}

QList<Channel> MrlRowsModel::songs() const {
    if (!rows_) return {};
    if (const auto *songs = std::get_if<QList<Channel>>(&*rows_)) return *songs;
    return {};
}

void MrlRowsModel::setRows(std::optional<MrlRows> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    Q_EMIT rowsChanged();
}

void MrlRowsModel::appendAlbums(const QList<MrlAlbum> &albums) {
    auto *list = rows_ ? std::get_if<QList<MrlAlbum>>(&*rows_) : nullptr;
    if (!list || albums.isEmpty()) return;
    const int first = int(list->size());
    beginInsertRows({}, first, first + int(albums.size()) - 1);
    list->append(albums);
    endInsertRows();
    Q_EMIT rowsChanged();
}

} // namespace marlune::app
