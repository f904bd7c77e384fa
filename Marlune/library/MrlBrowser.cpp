/*
 * Builds the hub and the list pages over one store and lends each of them the same actions object.
 * Setting a store replaces the hub, while openTile() and openRow() pass each new page through
 * adopt(), which makes it a child of the browser. That parent link is how setActions() finds open
 * pages again and how release() knows a page is its own.
 */
#include "Marlune/library/MrlBrowser.h"

#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/library/MrlRowTexts.h"
#include "Marlune/platform/Clock.h"

namespace marlune::app {

MrlBrowser::MrlBrowser(QObject *parent) : QObject(parent), clock_(&Clock::system()) {}

MrlBrowser::~MrlBrowser() = default;

QObject *MrlBrowser::storeObject() const {
    return store_;
}

void MrlBrowser::setStoreObject(QObject *store) {
    // An object of another type casts to null, which clears the store.
    setStore(qobject_cast<MarluneServerStore *>(store));
}

void MrlBrowser::setStore(MarluneServerStore *store) {
    if (store == store_) return;
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = store;
    // The hub takes the clock as it is now, so setClock() has to come before the store to reach
    // it.
    hub_.reset(store_ ? new MrlHubPage(*store_, *clock_) : nullptr);
    if (hub_) lendActions(hub_->search()->rows());
    // configured_ holds the last announced answer, so a generation change that leaves it the same
    // stays silent.
    const auto updateConfigured = [this] {
        const bool configured = this->isConfigured();
        if (configured == configured_) return;
        configured_ = configured;
        Q_EMIT isConfiguredChanged();
    };
    if (store_) connect(store_, &MarluneServerStore::generationChanged, this, updateConfigured);
    updateConfigured();
    Q_EMIT storeChanged();
}

void MrlBrowser::setActions(MrlActions *actions) {
    if (actions == actions_) return;
    actions_ = actions;
    if (hub_) lendActions(hub_->search()->rows());
    // The hub has no parent and is served above; direct children are the pages from adopt().
    for (MrlListPageModel *page : findChildren<MrlListPageModel *>(Qt::FindDirectChildrenOnly)) {
        lendActions(page->rows());
        lendActions(page->search()->rows());
    }
    Q_EMIT actionsChanged();
}

// A server counts as configured once its address holds a character.
bool MrlBrowser::isConfigured() const {
    return store_ && !store_->baseURL().isEmpty();
}

MrlListPageModel *MrlBrowser::openTile(int tile) {
    if (!store_ || tile < 0 || tile >= hubTiles().size()) return nullptr;
    return adopt(new MrlListPageModel(*store_, *clock_, MrlDest::list(hubTiles().at(tile).destination)));
}

MrlListPageModel *MrlBrowser::openRow(MrlRowsModel *rows, int index) {
    if (!store_ || !rows || !rows->rows()) return nullptr;
    const std::optional<MrlDest> dest = rowDestination(*rows->rows(), index);
    if (!dest) return nullptr;
    return adopt(new MrlListPageModel(*store_, *clock_, *dest));
}

void MrlBrowser::release(MrlListPageModel *page) {
    // Deferred deletion lets the calling view finish its current event with the page still alive.
    if (page && page->parent() == this) page->deleteLater();
}

MrlListPageModel *MrlBrowser::adopt(MrlListPageModel *page) {
    if (!page) return nullptr;
    // The parent also keeps the QML engine from taking ownership of the returned page.
    page->setParent(this);
    lendActions(page->rows());
    lendActions(page->search()->rows());
    return page;
}

void MrlBrowser::lendActions(MrlRowsModel *rows) const {
    rows->setActions(actions_);
}

} // namespace marlune::app

#include "moc_MrlBrowser.cpp"
