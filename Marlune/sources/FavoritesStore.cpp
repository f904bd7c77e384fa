/*
 * Keeps the favourites in memory and writes each change to both the cloud store and the local
 * defaults through writeBoth(). Reading prefers the cloud copy. favorites_ holds the order and
 * favoritesSet_ the same keys for lookup, so code that changes one must renew the other before it
 * emits. Snapshots follow their own path: logins are stripped on reading and writing, and the
 * refresher is applied only to the copies in memory.
 */
#include "Marlune/sources/FavoritesStore.h"

#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/KeyValueFile.h"

#include <QMetaObject>

namespace marlune::app {

namespace {

// All or nothing: a single item that is not a string makes the list unreadable. An empty array is
// a valid result and differs from nullopt, which tells load() to look elsewhere.
std::optional<QStringList> decodeKeys(const std::optional<QByteArray> &bytes) {
    if (!bytes) return std::nullopt;
    const auto parsed = json::parse(*bytes);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    QStringList keys;
    for (const Json &item : *parsed) {
        if (!item.is_string()) return std::nullopt;
        keys.append(item.get<QString>());
    }
    return keys;
}

std::optional<QList<Channel>> decodeChannels(const std::optional<QByteArray> &bytes) {
    if (!bytes) return std::nullopt;
    const auto parsed = json::parse(*bytes);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    // Converting an entry can throw; one that does makes the whole list unreadable instead of
    // leaving a partial one.
    try {
        QList<Channel> channels;
        for (const Json &item : *parsed)
            channels.append(item.get<Channel>());
        return channels;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool hasSnapshot(const Channel &channel) {
    return channel.id.startsWith(QLatin1String("rb-")) || channel.id.startsWith(QLatin1String("mrl-"));
}

} // namespace

FavoritesStore::FavoritesStore(UserDefaults &defaults, CloudKeyValueStore &cloud, QObject *parent)
    : QObject(parent), defaults_(defaults), cloud_(cloud) {
    // No refresher is set yet, so snapshots stay as stored until setSnapshotRefresher() runs.
    load();
    migrateToCloud();
    // Another instance changed the synchronised store: reload once the current event is done, so a
    // reload never lands in the middle of a toggle.
    connect(&cloud_, &CloudKeyValueStore::changedExternally, this,
            [this] { QMetaObject::invokeMethod(this, &FavoritesStore::load, Qt::QueuedConnection); });
    cloud_.synchronize();
}

void FavoritesStore::load() {
    // A readable cloud list wins even when it is empty, so favourites cleared elsewhere do not
    // return from the local copy. If neither list can be read, favorites_ stays as it is and no
    // signal is sent.
    if (auto keys = decodeKeys(cloud_.data(QLatin1String(kFavoritesKey)))) {
        applyFavorites(*keys);
    } else if (auto local = decodeKeys(defaults_.data(QLatin1String(kFavoritesKey)))) {
        applyFavorites(*local);
    }
    loadRadioSnapshots();
}

void FavoritesStore::loadRadioSnapshots() {
    // Unreadable cloud data does not fall back to the local copy: only missing data does.
    std::optional<QByteArray> bytes = cloud_.data(QLatin1String(kRadioSnapshotsKey));
    if (!bytes) bytes = defaults_.data(QLatin1String(kRadioSnapshotsKey));
    if (auto channels = decodeChannels(bytes)) {
        // Copies written before logins were left out are rewritten without them.
        bool carriedLogins = false;
        for (Channel &channel : *channels) {
            Channel stored = storedChannel(channel);
            // Compared before the refresher runs, because a refreshed channel may differ from its
            // stored form for other reasons.
            carriedLogins = carriedLogins || stored != channel;
            channel = refresh_ ? refresh_(stored) : std::move(stored);
        }
        radioSnapshots_ = std::move(*channels);
        Q_EMIT radioSnapshotsChanged();
        // Saving reads radioSnapshots_, so it has to come after the new list is in place.
        if (carriedLogins) saveRadioSnapshots();
    }
}

void FavoritesStore::setSnapshotRefresher(std::function<Channel(const Channel &)> refresh) {
    refresh_ = std::move(refresh);
    refreshSnapshots();
}

void FavoritesStore::refreshSnapshots() {
    if (!refresh_) return;
    bool changed = false;
    for (Channel &channel : radioSnapshots_) {
        // The channel may have been refreshed before, so the refresher must accept its own output
        // as input.
        Channel refreshed = refresh_(channel);
        if (refreshed == channel) continue;
        channel = std::move(refreshed);
        changed = true;
    }
    if (changed) Q_EMIT radioSnapshotsChanged();
}

// Drops repeats and keeps the first place of each key: a, b, a becomes a, b. Nothing is saved
// here, so loading does not write back.
void FavoritesStore::applyFavorites(const QStringList &keys) {
    QStringList unique;
    QSet<QString> seen;
    for (const QString &key : keys) {
        if (seen.contains(key)) continue;
        seen.insert(key);
        unique.append(key);
    }
    favorites_ = std::move(unique);
    favoritesSet_ = std::move(seen);
    Q_EMIT favoritesChanged();
}

void FavoritesStore::writeBoth(const QString &key, const QByteArray &bytes) {
    cloud_.setData(key, bytes);
    cloud_.synchronize();
    defaults_.setData(key, bytes);
}

void FavoritesStore::save() {
    Json keys = Json::array();
    for (const QString &key : std::as_const(favorites_))
        keys.push_back(key);
    writeBoth(QLatin1String(kFavoritesKey), json::dump(keys));
}

void FavoritesStore::saveRadioSnapshots() {
    Json list = Json::array();
    // The copies in memory may carry a login again after the refresher, so it is stripped on each
    // write.
    for (const Channel &channel : std::as_const(radioSnapshots_))
        list.push_back(storedChannel(channel));
    writeBoth(QLatin1String(kRadioSnapshotsKey), json::dump(list));
}

void FavoritesStore::migrateToCloud() {
    // Any cloud data, even unreadable, stops the migration, so it is not overwritten from here.
    if (cloud_.data(QLatin1String(kFavoritesKey))) return;
    const std::optional<QByteArray> local = defaults_.data(QLatin1String(kFavoritesKey));
    const auto keys = decodeKeys(local);
    if (!keys || keys->isEmpty()) return;
    cloud_.setData(QLatin1String(kFavoritesKey), *local); // the same bytes, not re-encoded
    cloud_.synchronize();
}

// A new key goes to the end of the order. The set is rebuilt before the signal, so listeners
// calling isFavorite() see the new state.
void FavoritesStore::toggleKey(const QString &key) {
    if (const qsizetype at = favorites_.indexOf(key); at >= 0)
        favorites_.removeAt(at);
    else
        favorites_.append(key);
    favoritesSet_ = QSet<QString>(favorites_.cbegin(), favorites_.cend());
    Q_EMIT favoritesChanged();
    save();
}

void FavoritesStore::setFavorites(const QStringList &keys) {
    favorites_ = keys;
    favoritesSet_ = QSet<QString>(favorites_.cbegin(), favorites_.cend());
    Q_EMIT favoritesChanged();
    save();
}

void FavoritesStore::toggle(const Channel &channel) {
    const QString key = channelFavoriteKey(channel);
    // Has to be read before toggleKey() flips the set; afterwards the test below would add a copy
    // on removal and drop it on adding.
    const bool wasFavorite = favoritesSet_.contains(key);
    toggleKey(key);
    if (!hasSnapshot(channel)) return;
    // Removing first in both directions leaves at most one copy per id, and adding again stores
    // the channel as it is now.
    radioSnapshots_.removeIf([&](const Channel &c) { return c.id == channel.id; });
    if (!wasFavorite) radioSnapshots_.append(channel);
    Q_EMIT radioSnapshotsChanged();
    saveRadioSnapshots();
}

} // namespace marlune::app

#include "moc_FavoritesStore.cpp"
