#pragma once
// The Music Choice channels of the primary provider (its categories the core classes "mc", and in
// them the streams the core names Music Choice), and the crowd now-playing: what the service's
// crowd feed and the player's song recognition say each known channel is playing. Recognised
// songs are reported to the service; the feed is polled every 20 s. Main thread only.

#include "Marlune/model/Records.h"
#include "Marlune/model/TaggedMatch.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marlune::app {

class Clock;
class HttpClient;
class RuntimeConfig;
class SettingsStore;

// What the crowd logic reads of the player: its current channel and its latest song-recognition
// match, each with a change signal. The player, or an adapter over it, implements this.
class CrowdPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<Channel> currentChannel() const = 0;
    virtual std::optional<TaggedMatch> shazamMatch() const = 0;

Q_SIGNALS:
    void currentChannelChanged();
    void shazamMatchChanged();
};

class MusicChoiceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged FINAL)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelsChanged FINAL)
public:
    struct CrowdEntry {
        QString title;
        QString artist;
        std::optional<QString> art;
        double identifiedAt = 0; // "identified_at", seconds since 1970 UTC
        qint64 ageSeconds = 0;   // "age_s", read and not used
    };

    static constexpr std::chrono::milliseconds kPollInterval{20000};
    static constexpr std::chrono::milliseconds kServiceTimeout{60000};

    MusicChoiceStore(SettingsStore &settings, HttpClient &http, Clock &clock, const RuntimeConfig &config,
                     QObject *parent = nullptr);
    ~MusicChoiceStore() override;

    const QList<Channel> &channels() const { return channels_; }
    const QHash<QString, MCTrack> &nowPlaying() const { return nowPlaying_; }
    const QHash<QString, CrowdEntry> &crowdSnapshot() const { return crowdSnapshot_; }
    bool isLoading() const { return isLoading_; }
    bool hasLoaded() const { return hasLoaded_; }
    QString error() const { return error_.value_or(QString()); }
    bool hasError() const { return error_.has_value(); }
    int channelCount() const { return int(channels_.size()); }

    // Every channel the app knows; the main window installs it. Starts as an empty list.
    void setAllChannelsProvider(std::function<QList<Channel>()> provider);
    // The one player (null while there is none); the main window installs it.
    void setPlayerProvider(std::function<CrowdPlayer *()> provider);

    QCoro::Task<> load();

    // Follows the player's matches and channel and starts the crowd poll; once, and only when a
    // player exists.
    void startMonitoring();
    bool isMonitoring() const { return monitoring_; }
    QCoro::Task<> refreshNowPlaying();
    // Whether the channel's crowd entry was identified less than `maxAgeSeconds` ago.
    bool isCrowdFresh(const Channel &channel, double maxAgeSeconds) const;

Q_SIGNALS:
    void channelsChanged();
    void nowPlayingChanged();
    void crowdSnapshotChanged();
    void isLoadingChanged();
    void hasLoadedChanged();
    void errorChanged();

private:
    QCoro::Task<> fetchAndPublish(quint64 generation);
    void handleMatch(const TaggedMatch &match);
    QCoro::Task<> postIdentify(QString crowdKey, MCTrack track);
    QCoro::Task<> pollLoop();
    void onShazamMatchChanged();
    void onCurrentChannelChanged();
    QUrl serviceURL(const QString &path) const;

    void setLoading(bool loading);
    void setError(std::optional<QString> error);

    SettingsStore &settings_;
    HttpClient &http_;
    Clock &clock_;
    const RuntimeConfig &config_;

    QList<Channel> channels_;
    QHash<QString, MCTrack> nowPlaying_;
    QHash<QString, CrowdEntry> crowdSnapshot_;
    quint64 refreshGeneration_ = 0;
    bool isLoading_ = false;
    bool hasLoaded_ = false;
    std::optional<QString> error_;
    quint64 generation_ = 0;

    std::function<QList<Channel>()> allChannelsProvider_;
    std::function<CrowdPlayer *()> playerProvider_;
    QPointer<CrowdPlayer> player_;
    bool monitoring_ = false;
    std::optional<TaggedMatch> lastMatch_;
    std::optional<QString> lastChannelId_;
    bool lastChannelKnown_ = false;
};

} // namespace marlune::app
