/*
 * Presents the rows of one library page to a list view, whichever of the five kinds they are.
 * data() picks the overload of field() for the row type; songs go through songField first, which
 * adds the playing and favorite state read from the actions object. Changes in that object arrive
 * as signals and become dataChanged for the song rows concerned. New rows go through setRows,
 * which edits a list of the same kind in place and resets the model otherwise, while appendAlbums
 * only adds at the end.
 */
#include "Marlune/library/MrlRowsModel.h"

#include "Marlune/library/MrlRowTexts.h"

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

// The roles every row kind answers from its title, subtitle and tile.
QVariant shown(const QString &title, const QString &subtitle, const MrlRowTile &tile, int role) {
    switch (role) {
    case MrlRowsModel::TitleRole:
        return title;
    case MrlRowsModel::SubtitleRole:
        return subtitle;
    case MrlRowsModel::TileIsCoverRole:
        return tile.cover;
    case MrlRowsModel::TileURLRole:
        return tile.url;
    case MrlRowsModel::TileGlyphRole:
        return tile.glyph;
    case MrlRowsModel::TileCircleRole:
        return tile.circle;
    case MrlRowsModel::AccessibleLabelRole:
        // Songs get a fuller label from songField, which answers this role before field() is
        // asked.
        return title;
    default:
        return {};
    }
}

QVariant field(const MrlArtist &a, int role) {
    // The roles from TitleRole up are texts and tiles worked out from the row; those handled below
    // are its plain fields. The overloads of field() all rely on that order, so a new plain role
    // must be numbered below TitleRole.
    if (role >= MrlRowsModel::TitleRole) return shown(artistTitle(a), artistSubtitle(a), artistTile(), role);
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
    if (role >= MrlRowsModel::TitleRole) return shown(albumTitle(a), albumSubtitle(a), albumTile(a), role);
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
    if (role >= MrlRowsModel::TitleRole) return shown(c.name, c.catName, songTile(c), role);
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
    if (role >= MrlRowsModel::TitleRole) return shown(g.name, genreSubtitle(g), genreTile(), role);
    switch (role) {
    // A genre has no id, so its name serves as both.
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
    if (role >= MrlRowsModel::TitleRole) return shown(m.name, mixSubtitle(m), mixTile(m), role);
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
    // checkIndex rejects an index from another model, out of range or with a parent, so at() below
    // stays in bounds.
    if (!rows_ || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (const auto *songs = std::get_if<QList<Channel>>(&*rows_))
        return songField(songs->at(index.row()), role);
    // The list's element type selects the field() overload, so a new row kind needs one of its own
    // to compile.
    return std::visit([&](const auto &list) { return field(list.at(index.row()), role); }, *rows_);
}

QVariant MrlRowsModel::songField(const Channel &song, int role) const {
    // Asked only for the roles that need them; without an actions object both are false.
    const auto current = [&] { return actions_ && actions_->isCurrent(song); };
    const auto favorite = [&] { return actions_ && actions_->isFavorite(song); };
    switch (role) {
    case AccessibleLabelRole:
        return songAccessibleLabel(song);
    case IsCurrentRole:
        return current();
    case IsFavoriteRole:
        return favorite();
    case PlayHintRole:
        return songPlayHint(current(), actions_ && actions_->isPlaying());
    case PlayItemLabelRole:
        return songPlayItem(current()).label;
    case PlayItemSymbolRole:
        return songPlayItem(current()).symbol;
    case FavoriteItemLabelRole:
        return songFavoriteItem(favorite()).label;
    case FavoriteItemSymbolRole:
        return songFavoriteItem(favorite()).symbol;
    default:
        return field(song, role);
    }
}

void MrlRowsModel::setActions(MrlActions *actions) {
    if (actions == actions_) return;
    // The old object must be let go first, or its signals would go on updating these rows.
    if (actions_) disconnect(actions_, nullptr, this, nullptr);
    actions_ = actions;
    if (actions_) {
        connect(actions_, &MrlActions::currentIdChanged, this, &MrlRowsModel::currentIdChanged);
        // Play and pause change only the hint of the current song. An empty current id means no
        // filter here, so every song row is then updated.
        connect(actions_, &MrlActions::isPlayingChanged, this,
                [this] { songStateChanged({PlayHintRole}, actions_->currentId()); });
        connect(actions_, &MrlActions::favoritesChanged, this, [this] {
            songStateChanged({IsFavoriteRole, FavoriteItemLabelRole, FavoriteItemSymbolRole});
        });
        // An empty role list tells the view that any role may have changed.
        connect(actions_, &QObject::destroyed, this, [this] { songStateChanged({}); });
    }
    songStateChanged({});
    Q_EMIT actionsChanged();
}

void MrlRowsModel::currentIdChanged(const QString &previous) {
    const QList<int> roles{IsCurrentRole, PlayHintRole, PlayItemLabelRole, PlayItemSymbolRole};
    // Both the song left and the song begun need new texts. Empty ids are skipped, since
    // songStateChanged takes an empty id to mean every song row.
    if (!previous.isEmpty()) songStateChanged(roles, previous);
    if (actions_ && !actions_->currentId().isEmpty()) songStateChanged(roles, actions_->currentId());
}

// Song rows whose state may have changed: those with `onlyId`, or every song row. A song id can
// stand in a list twice, so every match is updated.
void MrlRowsModel::songStateChanged(const QList<int> &roles, const QString &onlyId) {
    const auto *songs = rows_ ? std::get_if<QList<Channel>>(&*rows_) : nullptr;
    if (!songs || songs->isEmpty()) return;
    if (onlyId.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(songs->size()) - 1), roles);
        return;
    }
    for (int i = 0; i < songs->size(); ++i)
        if (songs->at(i).id == onlyId) Q_EMIT dataChanged(index(i), index(i), roles);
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
            {UrlRole, "url"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {TileIsCoverRole, "tileIsCover"},
            {TileURLRole, "tileURL"},
            {TileGlyphRole, "tileGlyph"},
            {TileCircleRole, "tileCircle"},
            {AccessibleLabelRole, "accessibleLabel"},
            {IsCurrentRole, "isCurrent"},
            {IsFavoriteRole, "isFavorite"},
            {PlayHintRole, "playHint"},
            {PlayItemLabelRole, "playItemLabel"},
            {PlayItemSymbolRole, "playItemSymbol"},
            {FavoriteItemLabelRole, "favoriteItemLabel"},
            {FavoriteItemSymbolRole, "favoriteItemSymbol"}};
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

namespace {

// The key decides whether two rows are the same item when a list is replaced. It is a view into
// the row's own string, valid only while that row lives unchanged.
QStringView rowKey(const MrlArtist &a) {
    return a.id;
}
QStringView rowKey(const MrlAlbum &a) {
    return a.id;
}
QStringView rowKey(const Channel &c) {
    return c.id;
}
QStringView rowKey(const MrlGenre &g) {
    return g.name;
}
QStringView rowKey(const MrlMix &m) {
    return m.id;
}

} // namespace

// A list of the same kind replaces the rows in place: the rows both lists begin and end with stay
// (changed ones get dataChanged), only the differing middle is removed and inserted. The view keeps
// its items and scroll position, which a reset would throw away.
template <typename T> void MrlRowsModel::replaceInPlace(QList<T> &shown, QList<T> fresh) {
    const qsizetype oldCount = shown.size(), newCount = fresh.size();
    const qsizetype common = std::min(oldCount, newCount);
    // Counts the matching rows at the start. Going from a b c d to a x y d gives head 1 and tail
    // 1, so b and c are removed at 1 and x and y inserted there.
    qsizetype head = 0;
    while (head < common && rowKey(shown.at(head)) == rowKey(fresh.at(head)))
        ++head;
    qsizetype tail = 0;
    // The bound keeps head and tail from counting a row twice. From a a to a, head is 1 and no
    // tail is left, so one row is removed; without the bound nothing would be.
    while (tail < common - head &&
           rowKey(shown.at(oldCount - 1 - tail)) == rowKey(fresh.at(newCount - 1 - tail)))
        ++tail;
    if (const qsizetype gone = oldCount - head - tail; gone > 0) {
        // The end index is inclusive. Removal and insertion are announced separately, so the row
        // count matches the list after each step.
        beginRemoveRows({}, int(head), int(head + gone - 1));
        shown.remove(head, gone);
        endRemoveRows();
    }
    if (const qsizetype added = newCount - head - tail; added > 0) {
        beginInsertRows({}, int(head), int(head + added - 1));
        // Opens the gap once with empty rows and then fills it, so the kept tail moves only one
        // time. The rows moved out of fresh are not read again below.
        shown.insert(head, added, T{});
        std::move(fresh.begin() + head, fresh.begin() + head + added, shown.begin() + head);
        endInsertRows();
    }
    // Kept rows whose fields changed, one signal per run of them.
    qsizetype runStart = -1;
    const auto flush = [&](qsizetype end) {
        if (runStart >= 0) Q_EMIT dataChanged(index(int(runStart)), index(int(end - 1)));
        runStart = -1;
    };
    for (qsizetype i = 0; i < newCount; ++i) {
        // shown and fresh now line up index by index. With 6 new rows, head 2 and tail 1, rows 0,
        // 1 and 5 were kept.
        const bool kept = i < head || i >= newCount - tail;
        if (kept && !(shown.at(i) == fresh.at(i))) {
            shown[i] = std::move(fresh[i]);
            if (runStart < 0) runStart = i;
        } else {
            // Closes a run that ended at the row before; does nothing when none is open.
            flush(i);
        }
    }
    // A run that reaches the last row is still open here.
    flush(newCount);
}

void MrlRowsModel::setRows(std::optional<MrlRows> rows) {
    // A change of kind, a first load or a clearing has no list to edit in place, so it takes the
    // reset below.
    if (rows_ && rows && rows_->index() == rows->index()) {
        std::visit(
            [&](auto &shown) {
                using List = std::decay_t<decltype(shown)>;
                replaceInPlace(shown, std::get<List>(std::move(*rows)));
            },
            *rows_);
        Q_EMIT rowsChanged();
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    Q_EMIT rowsChanged();
}

void MrlRowsModel::appendAlbums(const QList<MrlAlbum> &albums) {
    auto *list = rows_ ? std::get_if<QList<MrlAlbum>>(&*rows_) : nullptr;
    if (!list || albums.isEmpty()) return;
    // Taken before the append: 100 rows and 97 new ones announce 100 to 196. Repeats are not
    // looked for here; MrlListPageModel filters them out beforehand.
    const int first = int(list->size());
    beginInsertRows({}, first, first + int(albums.size()) - 1);
    list->append(albums);
    endInsertRows();
    Q_EMIT rowsChanged();
}

} // namespace marlune::app

#include "moc_MrlRowsModel.cpp"
