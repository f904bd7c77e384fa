#pragma once
// The user's favourite channels: an ordered list of favourite keys (channelFavoriteKey) and stored
// copies of favourite radio-directory ("rb-") and personal-library ("mrl-") channels, which no other
// store can list again. Both live in the user defaults and in the synchronised key-value store; a
// change another instance makes there is loaded at once. Library songs are written without their
// login (storedChannel) and signed again through the snapshot refresher when read. Main thread only.

#include "Marlune/model/Records.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace marlune::app {

class CloudKeyValueStore;
class UserDefaults;

class FavoritesStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList favorites READ favorites NOTIFY favoritesChanged FINAL)
public:
    static constexpr auto kFavoritesKey = "favorites";
    static constexpr auto kRadioSnapshotsKey = "favorites_radio_snapshots";

    // Loads, copies local favourites to an empty cloud store, then follows the cloud store.
    FavoritesStore(UserDefaults &defaults, CloudKeyValueStore &cloud, QObject *parent = nullptr);

    QStringList favorites() const { return favorites_; }
    const QSet<QString> &favoritesSet() const { return favoritesSet_; }
    const QList<Channel> &radioSnapshots() const { return radioSnapshots_; }
    Q_INVOKABLE bool isFavorite(const QString &key) const { return favoritesSet_.contains(key); }

    // Flips the channel's favourite key; for "rb-" and "mrl-" channels also adds or drops its copy.
    void toggle(const Channel &channel);
    Q_INVOKABLE void toggleKey(const QString &key);
    // Replaces the order (the main window's reordering) and saves it.
    void setFavorites(const QStringList &keys);
    void save();
    void load();
    void loadRadioSnapshots();
    void saveRadioSnapshots();
    void applyFavorites(const QStringList &keys);
    void migrateToCloud();
    // Makes a stored "mrl-" snapshot playable (its addresses signed for the configured server);
    // applied at once and to every snapshot read from now on.
    void setSnapshotRefresher(std::function<Channel(const Channel &)> refresh);
    // Applies the refresher again (the server or its login changed).
    void refreshSnapshots();

Q_SIGNALS:
    void favoritesChanged();
    void radioSnapshotsChanged();

private:
    void writeBoth(const QString &key, const QByteArray &bytes);

    UserDefaults &defaults_;
    CloudKeyValueStore &cloud_;
    QStringList favorites_;
    QSet<QString> favoritesSet_;
    QList<Channel> radioSnapshots_;
    std::function<Channel(const Channel &)> refresh_;
};

} // namespace marlune::app
