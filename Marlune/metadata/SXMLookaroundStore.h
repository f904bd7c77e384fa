#pragma once
// What each satellite channel plays according to the satellite service's own look-around feed,
// refreshed every 30 s. Only channels named in the slug -> channel id map are kept; the first cut
// of a channel is its current song. Failures are silent: the store keeps what it had.

#include "Marlune/model/Records.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace marlune::app {

class SXMLookaroundStore : public QObject {
    Q_OBJECT
public:
    using ChannelIdMap = QHash<QString, QString>; // channel slug -> satellite channel id
    using EntryMap = QHash<QString, SXMNowPlayingEntry>;

    // Runtime setting: the https base of the look-around cache.
    static constexpr auto kLookAroundBaseURL = "lookAroundBaseURL";
    // Runtime setting: a user-supplied file of the "sxm_channels" form, used instead of the resource.
    static constexpr auto kChannelsFile = "sxmChannelsFile";

    // `idMap` replaces the process-wide map (tests); by default channelIdMap() is used.
    SXMLookaroundStore(HttpClient &http, Clock &clock, const RuntimeConfig &config,
                       std::optional<ChannelIdMap> idMap = std::nullopt, QObject *parent = nullptr);

    const EntryMap &nowPlaying() const { return nowPlaying_; }

    // Starts the refresh loop once (first refresh at once, then 30 s after each one ends).
    void startRefreshing();
    QCoro::Task<> refresh();

    std::optional<SXMNowPlayingEntry> entry(const Channel &channel) const;
    std::optional<QString> channelId(const Channel &channel) const;

    // The process-wide slug map: the runtime setting's file when set, else the bundled resource;
    // loaded once, empty on any failure.
    static const ChannelIdMap &channelIdMap();
    // A JSON object of texts from `path`; empty when missing, unreadable or of another shape.
    static ChannelIdMap loadChannelIdMap(const QString &path);
    // The absolute URL of an image key, or nothing when the core fails or answers empty.
    static std::optional<QString> absoluteImageURL(const QString &relativeKey);
    // The entries of the wanted channels in a look-around body; nothing when it does not decode.
    static std::optional<EntryMap> decodeLookAround(const QByteArray &body, const QSet<QString> &wantedIds);

Q_SIGNALS:
    void nowPlayingChanged();

private:
    const ChannelIdMap &idMap() const;
    QCoro::Task<> refreshLoop();

    HttpClient &http_;
    Clock &clock_;
    const RuntimeConfig &config_;
    std::optional<ChannelIdMap> idMapOverride_;
    EntryMap nowPlaying_;
    bool refreshing_ = false;
};

} // namespace marlune::app
