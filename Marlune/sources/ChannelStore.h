#pragma once
// The channel list of the user's active provider and its programme guide. The list comes from the
// provider's player API (the categories the core classes "sxm") or from an M3U playlist, and is
// cached for six hours per server URL under "channelCache". After every load the guide of each
// channel without one is fetched four channels at a time ("epgCache"). Failures keep the list
// shown, set `error` to the user text and write one "channels" line to the error log.
// The channel cache is kept in a file of its own beside the user defaults (ChannelCacheFile.h),
// read, written and removed by one worker thread in the order asked; the store starts reading it
// when it is made, so the first load finds it ready. A cache still under the user-defaults key
// "channelCache" (earlier versions) is moved into the file by the first read.
// Main thread only.

#include "Marlune/model/AppSettings.h"
#include "Marlune/model/Records.h"
#include "Marlune/sources/ChannelCacheFile.h"
#include "Marlune/sources/SourceResult.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace marlune::app {

class Clock;
class HttpClient;
class SettingsStore;
class UserDefaults;

class ChannelStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(QString epgStatus READ epgStatus NOTIFY epgStatusChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged FINAL)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelsChanged FINAL)
public:
    static constexpr auto kChannelCacheKey = "channelCache";
    static constexpr auto kEPGCacheKey = "epgCache";
    static constexpr double kCacheLifetimeSeconds = 21600;
    static constexpr int kEPGBatchSize = 4;
    static constexpr std::chrono::milliseconds kEPGBatchPause{400};

    ChannelStore(SettingsStore &settings, HttpClient &http, UserDefaults &defaults, Clock &clock,
                 QObject *parent = nullptr);
    ~ChannelStore() override; // waits for the cache file being written

    const QList<Channel> &channels() const { return channels_; }
    const QHash<QString, QList<EPGEntry>> &epgMap() const { return epgMap_; }
    bool isLoading() const { return isLoading_; }
    QString epgStatus() const { return epgStatus_; }
    QString error() const { return error_.value_or(QString()); }
    bool hasError() const { return error_.has_value(); }
    int channelCount() const { return int(channels_.size()); }

    // Publishes the cached list when fresh, else fetches it; then preloads the guide. Never fails.
    // A load started later supersedes this one: its result is then dropped.
    QCoro::Task<> load();
    // Forgets both caches and the published lists, then loads.
    QCoro::Task<> reload();

    // The list of the active source, or the failure of the path taken.
    QCoro::Task<SourceResult<QList<Channel>>> fetchChannels(AppSettings active);
    QCoro::Task<SourceResult<QList<Channel>>> fetchFromProviderAPI(AppSettings active);
    QCoro::Task<SourceResult<QList<Channel>>> fetchFromPlaylist(QString url);

    // Fetches the guide of every channel that has no entry yet, in batches of four.
    QCoro::Task<> preloadEPG();

    // Both wait for the file worker: for tools and tests, not for the window.
    std::optional<QList<Channel>> loadChannelCache() const;
    void saveChannelCache(const QList<Channel> &channels, const QString &serverUrl);
    QString channelCachePath() const { return cachePath_; }
    void loadEPGCache();
    void saveEPGCache();

Q_SIGNALS:
    void channelsChanged();
    void epgMapChanged();
    void isLoadingChanged();
    void epgStatusChanged();
    void errorChanged();

private:
    struct CacheRead {
        std::optional<ChannelCache> cache;
        bool fromDefaults = false; // read from the user-defaults key, not the file
        bool moved = false;        // and written into the file
    };
    QFuture<CacheRead> readCache();
    void tookCacheRead(const CacheRead &read);
    QFuture<bool> writeCache(ChannelCache cache);

    // The guide of one channel: nullopt when the request failed (the channel stays pending).
    QCoro::Task<std::optional<QList<EPGEntry>>> fetchShortEPG(Channel channel);
    QCoro::Task<> preloadEPG(quint64 generation);
    bool isCurrent(quint64 generation) const { return generation == generation_; }

    void setChannels(QList<Channel> channels);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void setEPGStatus(const QString &status);
    void clearEPG();

    SettingsStore &settings_;
    HttpClient &http_;
    UserDefaults &defaults_;
    Clock &clock_;
    const QString cachePath_;
    mutable QThreadPool fileWorker_;
    QFuture<CacheRead> startupRead_; // until the first load takes it, or a change outdates it

    QList<Channel> channels_;
    QHash<QString, QList<EPGEntry>> epgMap_;
    bool isLoading_ = false;
    QString epgStatus_;
    std::optional<QString> error_;
    // Bumped by every load; the results of older loads and their guide preloads are dropped.
    quint64 generation_ = 0;
    int runningPreloads_ = 0;
};

} // namespace marlune::app
