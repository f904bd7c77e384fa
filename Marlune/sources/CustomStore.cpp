#include "Marlune/sources/CustomStore.h"

#include "Marlune/model/SettingsStore.h"
#include "Marlune/sources/Playlist.h"
#include "Marlune/sources/SourcesLog.h"

#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

// Playlists this long are parsed on a worker thread.
constexpr qsizetype kOffThreadChars = 256 * 1024;

// The playlist's channels as custom channels: "cpl-" ids, the playlist's name for entries without
// a group.
QList<Channel> playlistChannels(const QString &text, const QString &name) {
    QList<Channel> channels = parseM3U(text);
    for (Channel &channel : channels) {
        channel.id = u"cpl-"_s + QStringView(channel.id).sliced(4); // "m3u-" + hash becomes "cpl-" + hash
        if (channel.catName.isEmpty()) channel.catName = name;
    }
    return channels;
}

} // namespace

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
    if (text->size() < kOffThreadChars) co_return playlistChannels(*text, name);
    QFuture<QList<Channel>> parsing = QtConcurrent::run(playlistChannels, *text, name);
    QList<Channel> channels = co_await parsing;
    co_return channels;
}

void CustomStore::setLoading(bool loading) {
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

} // namespace marlune::app
