#pragma once
// What the app hands to its widgets and what a "Play Channel" request leaves for it, all in the
// app-group store (group.json): the now-playing record, the favourites (at most eight) and the id
// of a channel to play. A request carries its time beside the id (its own key, so the id keeps its
// plain text form); one older than a minute, or without a time of its own, is dropped when taken:
// a start that never opened a window must not make a later start play hours afterwards. After each write or
// removal of a widget record the bridge asks for a timeline reload of that widget kind
// (timelinesReloadRequested; on the session bus it is the application object's TimelinesChanged signal). The
// last written records are kept so a record that did not change is not written again. Main thread only; the
// store is safe to share with other processes.

#include "Marlune/model/Records.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace marlune::app {

class Clock;
class KeyValueFile;

// What plays now, for the now-playing widget. All eight keys are written and required on reading.
struct WidgetNowPlaying {
    QString channelId;
    QString channelName;
    QString channelLogoURL;
    QString songTitle;
    QString songArtist;
    QString artURL;
    bool isActive = false;
    double updatedAt = 0; // seconds since 2001-01-01 00:00:00 UTC, with the fraction

    bool operator==(const WidgetNowPlaying &) const = default;
    // Equal but for updatedAt: the change test of the bridge.
    bool sameContent(const WidgetNowPlaying &other) const;
    // Six empty texts, inactive, the most distant past; never stored.
    static WidgetNowPlaying empty();
    static double referenceSeconds(const QDateTime &moment);
};

void to_json(Json &j, const WidgetNowPlaying &v);
void from_json(const Json &j, WidgetNowPlaying &v);

// The record of a playing channel: "Marlune Server" for a personal-library song, else the channel's
// display name; the song fields from the resolved track, empty without one.
WidgetNowPlaying makeWidgetNowPlaying(const Channel &channel, const std::optional<ResolvedTrack> &track,
                                      const QDateTime &now);
// The first eight favourite channels, in the given order, as the widget shows them. `lookaround`
// (may be empty) gives a satellite channel's look-around entry, whose show picks the logo.
QList<WidgetFavorite>
makeWidgetFavorites(const QList<Channel> &favoriteChannels,
                    const std::function<std::optional<SXMNowPlayingEntry>(const Channel &)> &lookaround = {});

class WidgetBridge : public QObject {
    Q_OBJECT
public:
    static constexpr auto kNowPlayingKey = "widget.nowPlaying.v1";
    static constexpr auto kFavoritesKey = "widget.favorites.v1";
    static constexpr auto kPendingPlayKey = "widget.pendingPlay.v1";
    // {"channelId": the request's id, "requestedAt": seconds since 2001-01-01 UTC}
    static constexpr auto kPendingPlayTimeKey = "widget.pendingPlayTime.v1";
    static constexpr std::chrono::seconds kPendingPlayLifetime{60};
    static constexpr auto kNowPlayingKind = "MarluneNowPlaying";
    static constexpr auto kFavoritesKind = "MarluneFavorites";
    static constexpr int kMaxFavorites = 8;

    // `appGroup` is the store shared with the widgets (UserDefaults::appGroup() in the app); `clock`
    // dates the play requests.
    explicit WidgetBridge(KeyValueFile &appGroup, Clock &clock, QObject *parent = nullptr);
    explicit WidgetBridge(KeyValueFile &appGroup, QObject *parent = nullptr);

    // Stores the record / the list; no reload.
    void writeWidgetNowPlaying(const WidgetNowPlaying &record);
    void writeWidgetFavorites(const QList<WidgetFavorite> &favorites);
    // The pending channel id when one is stored and not empty, removed in the same step (with its
    // time); none when it is older than kPendingPlayLifetime or has no time of its own.
    std::optional<QString> takePendingPlay();
    // Stores the id as it is (an empty text too) with the present time, replacing one not yet taken.
    void setPendingPlay(const QString &channelId);
    // Withdraws the now-playing record, once: only after something was published in this run.
    void clearWidgetNowPlaying();
    // At start: an active record an earlier run left (it ended without withdrawing it) is removed
    // and its widgets reloaded, so they do not show a channel that no longer plays.
    void clearStaleNowPlaying();

    // What the main window runs when its channel changes or playback is refreshed: no channel
    // clears the record; a record whose content changed is remembered, written and reloaded.
    void publishNowPlaying(const std::optional<WidgetNowPlaying> &record);
    // What it runs when its favourites may have changed: the first eight, when they changed, are
    // remembered, written and reloaded.
    void publishFavorites(const QList<WidgetFavorite> &favorites);

    const WidgetNowPlaying &lastWidgetNowPlaying() const { return lastNowPlaying_; }
    const QList<WidgetFavorite> &lastWidgetFavorites() const { return lastFavorites_; }

Q_SIGNALS:
    // The widgets of this kind should read their record again.
    void timelinesReloadRequested(const QString &kind);

private:
    KeyValueFile &appGroup_;
    Clock &clock_;
    WidgetNowPlaying lastNowPlaying_ = WidgetNowPlaying::empty();
    QList<WidgetFavorite> lastFavorites_;
};

} // namespace marlune::app
