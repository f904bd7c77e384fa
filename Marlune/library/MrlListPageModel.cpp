/*
 * Drives one library page, from asking the store for rows to publishing them, paging album lists
 * on and opening child pages. load() starts a coroutine that hands its rows to setRows, which also
 * refills the set of shown ids and raises the serial. rowShown() leads to loadMore(), whose
 * coroutine appends the next page if that serial is unchanged. Both coroutines hold the page
 * through a QPointer, because it can be destroyed while they wait.
 */
#include "Marlune/library/MrlListPageModel.h"

#include "Marlune/library/MarluneServerStore.h"

namespace marlune::app {

// search_ is built from dest_, so dest_ must stay declared before it in the class.
MrlListPageModel::MrlListPageModel(MarluneServerStore &store, Clock &clock, MrlDest dest, QObject *parent)
    : QObject(parent), store_(store), clock_(clock), dest_(std::move(dest)),
      search_(store, clock, dest_.searchKind()) {
    connect(&store_, &MarluneServerStore::countsChanged, this, &MrlListPageModel::titleChanged);
    // A page that was never loaded ignores the change; its first load() asks the store anyway.
    connect(&store_, &MarluneServerStore::generationChanged, this, [this] {
        if (started_) load();
    });
    // The page's search field edits the query; every change searches (the whole library).
    connect(&search_, &MrlSearch::queryChanged, this, [this] { search_.run(search_.query()); });
}

// Leaving the page cancels its load; a next page still out finishes and writes nowhere.
MrlListPageModel::~MrlListPageModel() {
    loadCancel_.cancel();
}

QString MrlListPageModel::title() const {
    return store_.title(dest_);
}

void MrlListPageModel::load() {
    started_ = true;
    loadCancel_.cancel();
    // The running task keeps its own token, now cancelled, so the new load needs a fresh one.
    loadCancel_ = CancelToken();
    loadTask(this, loadCancel_);
}

QCoro::Task<> MrlListPageModel::loadTask(QPointer<MrlListPageModel> self, CancelToken cancel) {
    self->setLoading(true);
    self->setError(std::nullopt);
    MarluneServerStore &store = self->store_;
    MrlResult<MrlRows> result = co_await store.load(self->dest_, cancel);
    // Cancelled: the page went away or a newer load owns the state.
    if (!self || cancel.isCancelled()) co_return;
    if (result) {
        MrlRows rows = std::move(result).value();
        // A full page suggests more: 100 albums turn paging on, 99 mean the end was reached.
        const bool paged = !self->dest_.pagedListType().isEmpty() && rowsKind(rows) == MrlRowsKind::albums &&
                           rowsCount(rows) >= MarluneServerStore::kAlbumPageSize;
        self->setRows(std::move(rows));
        self->setCanLoadMore(paged);
        // Cleared last, so whoever reacts to it finds the new rows in place.
        self->setLoading(false);
    } else if (!result.error().isCancelled()) {
        // The rows shown stay; the text shows only while there are none.
        self->setError(serverErrorText(result.error()));
        self->setLoading(false);
    }
}

void MrlListPageModel::loadMore() {
    if (!canLoadMore_ || loadingMore_) return;
    const QString listType = dest_.pagedListType();
    if (listType.isEmpty() || !rows_.rows() || rowsKind(*rows_.rows()) != MrlRowsKind::albums) return;
    setLoadingMore(true);
    // The offset counts rows shown, not albums received: 100 rows plus 97 unseen ones continue at
    // 197. The serial marks the list this page belongs to.
    loadMoreTask(this, listType, rows_.count(), rowsSerial_);
}

QCoro::Task<> MrlListPageModel::loadMoreTask(QPointer<MrlListPageModel> self, QString listType, qint64 offset,
                                             quint64 rowsSerial) {
    MarluneServerStore &store = self->store_;
    const MrlResult<QList<MrlAlbum>> result = co_await store.loadMore(listType, offset);
    if (!self) co_return;
    // The rows were reloaded meanwhile: this page continues a list that is no longer shown.
    if (!result || rowsSerial != self->rowsSerial_) {
        // canLoadMore_ is left alone, so after a failure the next row shown near the end asks
        // again.
        self->setLoadingMore(false);
        co_return;
    }
    self->rows_.appendAlbums(unseenAlbums(*result, self->albumIds_));
    // Judged by the page as received: 100 albums of which 3 were repeats still count as full.
    self->setCanLoadMore(result->size() >= MarluneServerStore::kAlbumPageSize);
    self->setLoadingMore(false);
}

void MrlListPageModel::rowShown(int index) {
    if (!canLoadMore_ || !rows_.rows() || rowsKind(*rows_.rows()) != MrlRowsKind::albums) return;
    // With 100 rows, indexes 92 to 99 ask; loadMore() ignores them while a page is out.
    if (index >= rows_.count() - kNearEndRows) loadMore();
}

std::optional<MrlDest> rowDestination(const MrlRows &rows, int index) {
    if (index < 0 || index >= rowsCount(rows)) return std::nullopt;
    switch (rowsKind(rows)) {
    case MrlRowsKind::artists: {
        const MrlArtist &a = std::get<QList<MrlArtist>>(rows).at(index);
        return MrlDest::artist(a.id, a.name);
    }
    case MrlRowsKind::albums: {
        const MrlAlbum &a = std::get<QList<MrlAlbum>>(rows).at(index);
        return MrlDest::album(a.id, a.name);
    }
    case MrlRowsKind::genres:
        return MrlDest::genre(std::get<QList<MrlGenre>>(rows).at(index).name);
    case MrlRowsKind::mixes: {
        const MrlMix &m = std::get<QList<MrlMix>>(rows).at(index);
        return MrlDest::mix(m.id, m.name);
    }
    case MrlRowsKind::songs:
        break;
    }
    return std::nullopt;
}

MrlListPageModel *MrlListPageModel::childPage(int index) const {
    if (!rows_.rows()) return nullptr;
    const std::optional<MrlDest> dest = rowDestination(*rows_.rows(), index);
    if (!dest) return nullptr;
    // The child has loaded nothing yet; its owner calls load().
    return new MrlListPageModel(store_, clock_, *dest);
}

void MrlListPageModel::setRows(MrlRows rows) {
    // The ids must be collected before the rows are moved away below; other kinds leave the set
    // empty.
    albumIds_.clear();
    if (const auto *albums = std::get_if<QList<MrlAlbum>>(&rows)) {
        albumIds_.reserve(albums->size());
        for (const MrlAlbum &album : *albums)
            albumIds_.insert(album.id);
    }
    ++rowsSerial_;
    rows_.setRows(std::move(rows));
}

// Like the setters below, stores the value before signalling, and signals only a real change.
void MrlListPageModel::setLoading(bool loading) {
    if (loading == isLoading_) return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

void MrlListPageModel::setError(std::optional<QString> error) {
    if (error == error_) return;
    error_ = std::move(error);
    Q_EMIT errorChanged();
}

void MrlListPageModel::setCanLoadMore(bool can) {
    if (can == canLoadMore_) return;
    canLoadMore_ = can;
    Q_EMIT canLoadMoreChanged();
}

void MrlListPageModel::setLoadingMore(bool loading) {
    if (loading == loadingMore_) return;
    loadingMore_ = loading;
    Q_EMIT loadingMoreChanged();
}

} // namespace marlune::app

#include "moc_MrlListPageModel.cpp"
