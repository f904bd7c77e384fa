/*
 * Runs a search after a pause and publishes its outcome as rows, an error and a loading flag.
 * run() cancels its predecessor and starts a timer, whose callback starts searchTask() to await
 * the store. Copies of one cancel token tie timer, task and request together, so a superseded run
 * changes nothing.
 */
#include "Marlune/library/MrlSearch.h"

#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/platform/Clock.h"

namespace marlune::app {

MrlSearch::MrlSearch(MarluneServerStore &store, Clock &clock, MrlSearchKind kind, QObject *parent)
    : QObject(parent), store_(store), clock_(clock), kind_(kind) {}

// The pause ends with the object; a request already out finishes and writes nowhere.
MrlSearch::~MrlSearch() = default;

void MrlSearch::setQuery(const QString &query) {
    if (query == query_) return;
    query_ = query;
    Q_EMIT queryChanged();
}

void MrlSearch::run(const QString &query, MrlSearchKind kind) {
    wait_.reset();
    cancel_.cancel();
    // The old token stays cancelled for the tasks holding it; reusing it would stop the new run
    // too.
    cancel_ = CancelToken();

    const QString trimmed = trimSpaces(query);
    if (trimmed.isEmpty()) {
        if (rows_.hasRows()) rows_.setRows(std::nullopt);
        setError(std::nullopt);
        // A cancelled task returns without clearing the flag, so it is done here.
        setLoading(false);
        return;
    }
    // The previous outcome stays on screen until this one arrives, so typing does not flicker.
    setLoading(true);
    // Changes at 0 and 200 ms give one request, at 500 ms.
    wait_ = clock_.schedule(kDebounce, ClockTimer::Once, [this, trimmed, kind, cancel = cancel_] {
        searchTask(this, &store_, trimmed, kind, cancel);
    });
}

// Static, with guarded pointers and by-value arguments, because the search object may be destroyed
// during the await.
QCoro::Task<> MrlSearch::searchTask(QPointer<MrlSearch> self, QPointer<MarluneServerStore> store,
                                    QString query, MrlSearchKind kind, CancelToken cancel) {
    if (!self || !store || cancel.isCancelled()) co_return;
    MrlResult<MrlRows> result = co_await store->search(query, kind, cancel);
    if (cancel.isCancelled() || !self) co_return; // a newer run owns the result now
    if (result) {
        self->rows_.setRows(std::move(result).value());
        self->setError(std::nullopt);
    } else {
        self->rows_.setRows(std::nullopt);
        self->setError(serverErrorText(result.error()));
    }
    self->setLoading(false);
}

void MrlSearch::setLoading(bool loading) {
    if (loading == isLoading_) return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

void MrlSearch::setError(std::optional<QString> error) {
    if (error == error_) return;
    error_ = std::move(error);
    Q_EMIT errorChanged();
}

} // namespace marlune::app

#include "moc_MrlSearch.cpp"
