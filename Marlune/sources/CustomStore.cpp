/*
 * Builds one channel list from the stations and playlists in the settings. load() starts a new
 * generation, publishes the stations and starts one loadPlaylist() per playlist; each reports its
 * channels or its failure through answered(), filed under the playlist's key. publishChannels()
 * alone rebuilds channels_, from stations_ followed by answered_. Loads can overlap, so
 * loadPlaylist() compares its generation with generation_ after each wait and leaves the shared
 * state alone once a newer load has begun.
 */
#include "Marlune/sources/CustomStore.h"

#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/sources/Playlist.h"
#include "Marlune/sources/SourcesLog.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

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
        // sliced(4) needs an id of at least four characters: "m3u-1a2b" becomes "cpl-1a2b".
        channel.id = u"cpl-"_s + QStringView(channel.id).sliced(4); // "m3u-" + hash becomes "cpl-" + hash
        if (channel.catName.isEmpty()) channel.catName = name;
    }
    return channels;
}

// Each playlist's key: its id, and which of the playlists with that id it is (ids are meant to be
// unique, but a hand-edited store may repeat one).
QStringList playlistKeys(const QList<CustomPlaylist> &playlists) {
    // Counts how often each id has come up so far: the ids a, b, a give "a#0", "b#0", "a#1". There
    // is one key per playlist, in the same order, because load() pairs them by index.
    QHash<QString, int> seen;
    QStringList keys;
    for (const CustomPlaylist &playlist : playlists)
        keys.append(playlist.id + u'#' + QString::number(seen[playlist.id]++));
    return keys;
}

} // namespace

CustomStore::CustomStore(SettingsStore &settings, HttpClient &http, QObject *parent)
    : QObject(parent), settings_(settings), http_(http) {}

QVariantList CustomStore::failureRows() const {
    QVariantList rows;
    for (const PlaylistFailure &failure : failures_)
        rows.append(QVariantMap{{u"name"_s, failure.name}, {u"reason"_s, failure.reason}});
    return rows;
}

QString CustomStore::notAPlaylistReason() {
    return u"not a playlist"_s;
}

// The API error is examined first, then the timeout, then the transport error; what none of them
// explains ends as "can't be reached". A 404 gives "not found (HTTP 404)", a 500 "the server
// answered HTTP 500".
QString CustomStore::failureReason(const SourceFailure &failure) {
    if (const APIError *error = failure.apiError()) {
        if (const auto *status = std::get_if<APIError::HttpStatus>(&error->kind())) {
            if (status->status == 404 || status->status == 410)
                return u"not found (HTTP %1)"_s.arg(status->status);
            return u"the server answered HTTP %1"_s.arg(status->status);
        }
        if (std::holds_alternative<APIError::InvalidURL>(error->kind())) return u"not a valid address"_s;
        return u"could not be read"_s;
    }
    if (failure.timedOut())
        return u"no answer within %1 seconds"_s.arg(
            std::chrono::duration_cast<std::chrono::seconds>(failure.timeout()).count());
    const HttpError *transport = failure.transportError();
    if (transport && transport->networkError == QNetworkReply::ContentNotFoundError)
        return u"not found"_s; // a picked file that is gone
    return u"can't be reached"_s;
}

QCoro::Task<> CustomStore::load() {
    // Raised before anything else, so downloads of an earlier load find a different number when
    // they resume and return without touching answered_, failures_ or pending_.
    const quint64 generation = ++generation_;
    const AppSettings stored = settings_.settings();
    if (error_) {
        error_.reset();
        Q_EMIT errorChanged();
    }

    stations_.clear();
    for (const CustomStation &station : stored.customStations)
        stations_.append(Channel{u"cst-"_s + station.id, station.name, station.logo,
                                 QLatin1String(kStationCategory), station.url});
    // What a playlist that is no longer configured showed goes now; the others keep theirs until
    // their answer.
    const QStringList keys = playlistKeys(stored.customPlaylists);
    const QSet<QString> configured(keys.cbegin(), keys.cend());
    // Keys count repeats, so if one of two playlists with id a is removed, "a#0" stays configured
    // and what was held under "a#1" goes.
    answered_.removeIf([&](const Answered &a) { return !configured.contains(a.key); });
    if (failures_.removeIf([&](const PlaylistFailure &f) { return !configured.contains(f.key); }) > 0)
        Q_EMIT failuresChanged();
    publishChannels();

    // Must be set before the first child starts: a child that finishes without waiting already
    // counts it down. With no playlists, loading ends here.
    pending_ = int(stored.customPlaylists.size());
    setLoading(pending_ > 0);
    // A QCoro task runs as soon as it is called, so this loop starts all downloads; awaiting them
    // afterwards only makes load() end after the last one. No member is used after those waits, as
    // the store may be gone by then.
    std::vector<QCoro::Task<>> children;
    for (qsizetype i = 0; i < stored.customPlaylists.size(); ++i)
        children.push_back(loadPlaylist(generation, keys.at(i), stored.customPlaylists.at(i)));
    for (auto &child : children)
        co_await std::move(child);
}

// The key and playlist are taken by value: the coroutine outlives the call that started it and
// needs its own copies.
QCoro::Task<> CustomStore::loadPlaylist(quint64 generation, QString key, CustomPlaylist playlist) {
    const QPointer<CustomStore> self(this);
    const SourceResult<QString> text = co_await fetchPlaylistText(http_, playlist.url);
    // self is tested first because generation_ is itself a member of the store.
    if (!self || generation != generation_) co_return;
    if (!text) {
        if (text.failure().isCancelled()) { // the app is closing: what it showed stays
            // Neither channels nor a failure are recorded, but the playlist still counts as done,
            // or loading would never end.
            if (--pending_ <= 0) setLoading(false);
            co_return;
        }
        const QString detail = text.failure().description();
        qCWarning(lcSources).noquote()
            << u"[CustomStore] fetch failed for '%1': %2"_s.arg(playlist.name, detail);
        // The empty channel list makes answered() drop what this playlist showed before.
        answered(key, PlaylistFailure{key, playlist.name, failureReason(text.failure())}, {});
        ErrorLog::shared().log(u"custom"_s, u"error"_s,
                               u"Custom playlist '%1' failed: %2"_s.arg(playlist.name, detail));
        co_return;
    }
    QList<Channel> channels;
    if (text->size() < kOffThreadChars) {
        channels = playlistChannels(*text, playlist.name);
    } else {
        // playlistChannels works on its arguments alone, so the worker shares no state with the
        // store.
        QFuture<QList<Channel>> parsing = QtConcurrent::run(playlistChannels, *text, playlist.name);
        channels = co_await parsing;
        // The store may have been destroyed or reloaded while the worker was parsing, so the check
        // is repeated.
        if (!self || generation != generation_) co_return;
    }
    if (channels.isEmpty()) {
        // An HTML page or an empty file downloads fine but holds no entry.
        qCWarning(lcSources).noquote()
            << u"[CustomStore] '%1' holds no playlist entries"_s.arg(playlist.name);
        answered(key, PlaylistFailure{key, playlist.name, notAPlaylistReason()}, {});
        ErrorLog::shared().log(
            u"custom"_s, u"error"_s,
            u"Custom playlist '%1' failed: no M3U entries in its answer"_s.arg(playlist.name));
        co_return;
    }
    answered(key, std::nullopt, std::move(channels));
}

// Files one playlist's outcome; callers pass either a failure or channels. pending_ goes down
// last, so by the time loading ends the last result is already published.
void CustomStore::answered(const QString &key, std::optional<PlaylistFailure> failure,
                           QList<Channel> channels) {
    const auto slot =
        std::find_if(answered_.begin(), answered_.end(), [&](const Answered &a) { return a.key == key; });
    if (channels.isEmpty()) {
        if (slot != answered_.end()) answered_.erase(slot);
    } else if (slot != answered_.end()) {
        // Replaced in place, so a reloaded playlist keeps its position in the list; a new one goes
        // to the end.
        slot->channels = std::move(channels);
    } else {
        answered_.append({key, std::move(channels)});
    }
    // The old row goes whatever the outcome: a success clears it, and a repeated failure moves to
    // the end with its new reason.
    const qsizetype removed = failures_.removeIf([&](const PlaylistFailure &f) { return f.key == key; });
    const bool failed = failure.has_value();
    if (failed) failures_.append(std::move(*failure));
    if (removed > 0 || failed) Q_EMIT failuresChanged();
    publishChannels();
    if (--pending_ <= 0) setLoading(false);
}

void CustomStore::publishChannels() {
    QList<Channel> next = stations_;
    for (const Answered &a : std::as_const(answered_))
        next += a.channels;
    // A reload that brings back the same channels emits nothing.
    if (next == channels_) return;
    channels_ = std::move(next);
    Q_EMIT channelsChanged();
}

void CustomStore::setLoading(bool loading) {
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

} // namespace marlune::app

#include "moc_CustomStore.cpp"
