/*
 * Presents the hub tiles as a list model and drives the hub page's song search. Tile texts come
 * from hubTiles() and only the art comes from the store, so new art refreshes a single role on
 * every row. A query from either source ends up in search_, whose queryChanged starts the search
 * and then announces showsResults. Loading starts with shown() and repeats on later generation
 * changes.
 */
#include "Marlune/library/MrlHub.h"

#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/library/MrlRowTexts.h"

namespace marlune::app {

MrlHubModel::MrlHubModel(MarluneServerStore &store, QObject *parent)
    : QAbstractListModel(parent), store_(store) {
    connect(&store_, &MarluneServerStore::hubArtChanged, this,
            [this] { Q_EMIT dataChanged(index(0), index(rowCount() - 1), {ArtRole}); });
}

int MrlHubModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a tile, and tiles have no children in a flat list.
    return parent.isValid() ? 0 : int(hubTiles().size());
}

QVariant MrlHubModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const MrlHubTile &tile = hubTiles().at(index.row());
    switch (role) {
    case TileRole:
        return tile.raw;
    case TitleRole:
        return tile.title;
    case SubtitleRole:
        return tile.subtitle;
    case SymbolRole:
        return tile.symbol;
    case TintRole:
        return tile.tint;
    case ArtRole: {
        // Each cell is appended as one value, so the result stays nested: a list of cells, each a
        // list of cover candidates.
        QVariantList cells;
        for (const QStringList &cell : hubTileArt(tile.raw, store_.hubArt()))
            cells.append(cell);
        return cells;
    }
    case AccessibleLabelRole:
        return hubTileAccessibleLabel(tile);
    default:
        return {};
    }
}

QHash<int, QByteArray> MrlHubModel::roleNames() const {
    return {{TileRole, "tile"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {SymbolRole, "symbol"},
            {TintRole, "tint"},
            {ArtRole, "art"},
            {AccessibleLabelRole, "accessibleLabel"}};
}

MrlHubPage::MrlHubPage(MarluneServerStore &store, Clock &clock, QObject *parent)
    : QObject(parent), store_(store), tiles_(store), search_(store, clock, MrlSearchKind::songs) {
    connect(&search_, &MrlSearch::queryChanged, this, [this] {
        search_.run(search_.query());
        Q_EMIT showsResultsChanged();
    });
    connect(&store_, &MarluneServerStore::generationChanged, this, [this] {
        // Before the first showing a new generation loads nothing, since shown() will ask for the
        // hub itself.
        if (shown_) store_.loadHub();
    });
}

void MrlHubPage::shown() {
    shown_ = true;
    // Every showing: art or counts that failed to load (a server not reachable yet) are asked again.
    store_.loadHub();
}

// Only the flag changes here: text already held in paperQuery_ is not searched until it changes
// again.
void MrlHubPage::setHasPaperQuery(bool has) {
    if (has == hasPaperQuery_) return;
    hasPaperQuery_ = has;
    Q_EMIT hasPaperQueryChanged();
}

// The text present when the hub first shows is only remembered; each later change searches.
void MrlHubPage::setPaperQuery(const QString &query) {
    if (query == paperQuery_) return;
    paperQuery_ = query;
    Q_EMIT paperQueryChanged();
    if (hasPaperQuery_ && shown_) search_.setQuery(query);
}

} // namespace marlune::app

#include "moc_MrlHub.cpp"
