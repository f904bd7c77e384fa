#pragma once
// What every satellite channel plays according to the service's now-playing feed, keyed by the
// feed's channel id (the satellite slug of a channel name). Fed by a browse poll of the whole feed
// (28-32 s), a close poll of the playing channel (3-5 s) and the event stream's pushes; the polls
// stand down while the stream is connected. Failures are silent: the store keeps what it had.

#include "Marlune/metadata/XMRealtime.h"
#include "Marlune/model/Records.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

namespace marlune::app {

class XMPlaylistStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged FINAL)
public:
    using EntryMap = QHash<QString, XMFeedEntry>;

    XMPlaylistStore(HttpClient &http, Clock &clock, const RuntimeConfig &config, XMRealtime &realtime,
                    RandomSource random, QObject *parent = nullptr);

    const EntryMap &nowPlaying() const { return nowPlaying_; }
    bool hasLoaded() const { return hasLoaded_; }
    const std::optional<QString> &activeChannelId() const { return activeChannelId_; }

    // Registers with the event stream and starts the browse loop once.
    void startBrowsePolling();
    // Follows one feed channel closely (none: stop). The same id again changes nothing.
    void setActiveChannel(const std::optional<QString> &channelId);

    QCoro::Task<> fetchBrowseFeed();
    QCoro::Task<> fetchChannelFeed(QString channelId);
    // Merges a parsed feed: a snapshot replaces the map but keeps the followed channel's entry;
    // an update changes only its own channels. Always republishes and sets hasLoaded.
    void apply(const EntryMap &entries, bool snapshot);

    // The feed's JSON as "xm.parseFeed" reads it; nothing on a core error.
    static std::optional<EntryMap> parseFeed(const QString &body);

Q_SIGNALS:
    void nowPlayingChanged();
    void hasLoadedChanged();

private:
    QCoro::Task<> browseLoop();
    QCoro::Task<> activeLoop(QString channelId, std::uint64_t generation);
    QCoro::Task<> fetchChannel(QString channelId, CancelToken cancel);
    std::chrono::milliseconds randomPause(double minSeconds, double maxSeconds) const;

    HttpClient &http_;
    Clock &clock_;
    const RuntimeConfig &config_;
    XMRealtime &realtime_;
    RandomSource random_;
    EntryMap nowPlaying_;
    bool hasLoaded_ = false;
    bool browsing_ = false;
    std::optional<QString> activeChannelId_;
    // Bumped when the followed channel changes; an older active loop ends at its next turn.
    std::uint64_t activeGeneration_ = 0;
    CancelToken activeCancel_;
};

} // namespace marlune::app
