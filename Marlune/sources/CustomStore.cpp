#include "Marlune/sources/CustomStore.h"

#include "Marlune/model/SettingsStore.h"
#include "Marlune/sources/Playlist.h"
#include "Marlune/sources/SourcesLog.h"

#include <QPointer>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace marlune::app {

Q_LOGGING_CATEGORY(lcSources, "marlune.sources")

CustomStore::CustomStore(SettingsStore &settings, HttpClient &http, QObject *parent)
    : QObject(parent), settings_(settings), http_(http) {}

QCoro::Task<> CustomStore::load() {
    const quint64 generation = ++generation_;
    const QPointer<CustomStore> self(this);
    const AppSettings stored = settings_.settings();
    setLoading(true);
    if (error_) {
        error_.reset();
        Q_EMIT errorChanged();
    }

    QList<Channel> stations;
    for (const CustomStation &station : stored.customStations)
        stations.append(Channel{u"cst-"_s + station.id, station.name, station.logo,
                                QLatin1String(kStationCategory), station.url});

    // Every playlist at once; each list joins in the order the playlists answer.
    auto gathered = std::make_shared<QList<Channel>>();
    std::vector<QCoro::Task<>> children;
    for (const CustomPlaylist &playlist : stored.customPlaylists) {
        children.push_back([](CustomStore *store, QString name, QString url,
                              std::shared_ptr<QList<Channel>> into) -> QCoro::Task<> {
            into->append(co_await store->fetchPlaylist(std::move(name), std::move(url)));
        }(this, playlist.name, playlist.url, gathered));
    }
    for (auto &child : children)
        co_await std::move(child);
    if (!self || generation != generation_) co_return;

    channels_ = stations + *gathered;
    Q_EMIT channelsChanged();
    setLoading(false);
}

QCoro::Task<QList<Channel>> CustomStore::fetchPlaylist(QString name, QString url) {
    const SourceResult<QString> text = co_await fetchPlaylistText(http_, url);
    if (!text) {
        qCInfo(lcSources).noquote() << u"[CustomStore] fetch failed for '%1': %2"_s.arg(
            name, text.failure().description());
        co_return QList<Channel>();
    }
    QList<Channel> channels = co_await parseM3UOffThread(*text);
    for (Channel &channel : channels) {
        channel.id = u"cpl-"_s + channel.id.mid(4); // "m3u-" + hash becomes "cpl-" + hash
        if (channel.catName.isEmpty()) channel.catName = name;
    }
    co_return channels;
}

void CustomStore::setLoading(bool loading) {
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

} // namespace marlune::app
