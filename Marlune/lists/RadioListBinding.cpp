/*
 * Mirrors a station store into a list model and a few read-only state values for a view. The
 * constructor hands over the present stations as well as connecting, so a store that is already
 * filled needs no signal to show; each later stationsChanged passes the list again, and loading
 * and error changes share one signal.
 */
#include "Marlune/lists/RadioListBinding.h"

#include "Marlune/sources/RadioBrowserStore.h"

#include <cstdio>

namespace marlune::lists {

RadioListBinding::RadioListBinding(app::RadioBrowserStore &store, QObject *parent)
    : QObject(parent), store_(&store) {
    model_.setKind(ChannelListModel::Kind::Radio);
    model_.setChannels(store.stations());
    connect(&store, &app::RadioBrowserStore::stationsChanged, this,
            [this] { model_.setChannels(store_->stations()); });
    connect(&store, &app::RadioBrowserStore::isLoadingChanged, this, &RadioListBinding::stateChanged);
    connect(&store, &app::RadioBrowserStore::errorChanged, this, &RadioListBinding::stateChanged);
}

bool RadioListBinding::isLoading() const {
    // store_ is a QPointer and turns null if the store is destroyed first; the getters then report
    // no loading and no error.
    return store_ && store_->isLoading();
}

bool RadioListBinding::hasError() const {
    return store_ && store_->hasError();
}

QString RadioListBinding::error() const {
    return store_ ? store_->error() : QString();
}

QString RadioListBinding::appearedLine(int stations, bool isLoading) {
    return QStringLiteral("[RadioBrowser] .task fired (stations=%1, isLoading=%2)")
        .arg(stations)
        .arg(isLoading ? QStringLiteral("yes") : QStringLiteral("no"));
}

void RadioListBinding::appeared() {
    if (!store_) return;
    std::printf("%s\n", qPrintable(appearedLine(store_->count(), store_->isLoading())));
    std::fflush(stdout);
    if (store_->stations().isEmpty()) store_->loadTopVotes(50);
}

} // namespace marlune::lists

#include "moc_RadioListBinding.cpp"
