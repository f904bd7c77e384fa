#pragma once
// Internet radio from the public Radio Browser directory: the most popular stations of the user's
// region (seasonal stations out of season removed) or of the whole directory, a debounced search by
// name, and the directory's station count. Stations become channels with "rb-" ids.
// Main thread only.

#include "Marlune/model/Records.h"
#include "Marlune/platform/HttpClient.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace marlune::app {

class Clock;
class RuntimeConfig;

// One station as the directory sends it.
struct RBStation {
    QString stationuuid;
    QString name;
    std::optional<QString> url_resolved;
    std::optional<QString> url;
    QString favicon;
    QString country;
    QString tags; // comma-separated
    std::optional<qint64> clickcount;

    Channel toChannel() const;
};
void from_json(const Json &j, RBStation &station);

class RadioBrowserStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged FINAL)
    Q_PROPERTY(int stationCount READ stationCount NOTIFY stationCountChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY stationsChanged FINAL)
public:
    static constexpr auto kDefaultBaseURL = "https://de1.api.radio-browser.info";
    // The runtime setting that points the store at another directory server.
    static constexpr auto kBaseURLKey = "radioBrowserBaseURL";
    static constexpr auto kUserAgent = "Marlune/iOS";
    static constexpr std::chrono::milliseconds kTimeout{60000};
    static constexpr std::chrono::milliseconds kSearchDebounce{300};
    static constexpr int kPopularLimit = 50;

    using PostFilter = std::function<QList<RBStation>(QList<RBStation>)>;

    // `baseURL`: the directory server, host only, no trailing "/".
    RadioBrowserStore(HttpClient &http, Clock &clock, QString baseURL = QLatin1String(kDefaultBaseURL),
                      QObject *parent = nullptr);

    const QList<Channel> &stations() const { return stations_; }
    bool isLoading() const { return isLoading_; }
    QString error() const { return error_.value_or(QString()); }
    bool hasError() const { return error_.has_value(); }
    int stationCount() const { return stationCount_; }
    int count() const { return int(stations_.size()); }

    // Searches by name 300 ms after the last call; an empty text loads the popular list.
    Q_INVOKABLE void search(const QString &query);
    QCoro::Task<> loadStats();
    QCoro::Task<> loadTopVotes(int limit);

    // The configured directory server without a trailing "/", or kDefaultBaseURL.
    static QString baseURL(const RuntimeConfig &config);
    static QString shortCountry(const QString &country);
    // Out of November and December, stations tagged "christmas" go; then the first `limit` stay.
    static QList<RBStation> filterSeasonal(QList<RBStation> stations, int limit, int month);

Q_SIGNALS:
    void stationsChanged();
    void isLoadingChanged();
    void errorChanged();
    void stationCountChanged();

private:
    QCoro::Task<> searchTask(QString query, CancelToken cancel);
    QCoro::Task<> topVotes(int limit, CancelToken cancel);
    QCoro::Task<> fetchStations(QString path, PostFilter postFilter, CancelToken cancel);
    HttpRequest request(const QString &path) const;
    void setLoading(bool loading);
    void setError(std::optional<QString> error);

    HttpClient &http_;
    Clock &clock_;
    QString baseURL_;
    QList<Channel> stations_;
    bool isLoading_ = false;
    std::optional<QString> error_;
    int stationCount_ = 0;
    // Each search() cancels the previous search (its wait or its request) and takes a new one.
    CancelToken searchCancel_;
};

} // namespace marlune::app
