#pragma once
// Song lengths and 600x600 cover URLs from the public music search, asked once per song per run.
// Views call lookup() when their song changes and read duration()/artworkURL() while drawing.
// Failures are silent; a song whose search finished (found or not) is not asked again.

#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace marlune::app {

// "title|artist", each trimmed and lower-cased; nothing when the trimmed title is empty.
std::optional<QString> songKey(const QString &title, const std::optional<QString> &artist);

class TrackDurationLookup : public QObject {
    Q_OBJECT
public:
    // Runtime setting: the base URL of the music search service.
    static constexpr auto kMusicSearchBaseURL = "musicSearchBaseURL";

    TrackDurationLookup(HttpClient &http, const RuntimeConfig &config, QObject *parent = nullptr);
    static TrackDurationLookup &shared();

    void lookup(const QString &title, const std::optional<QString> &artist);
    std::optional<double> duration(const QString &title, const std::optional<QString> &artist) const;
    std::optional<QString> artworkURL(const QString &title, const std::optional<QString> &artist) const;

    const QHash<QString, double> &durations() const { return durations_; }
    const QHash<QString, QString> &artworks() const { return artworks_; }

    // (seconds, artwork URL) of the first hit; never fails outward.
    QCoro::Task<std::pair<std::optional<double>, std::optional<QString>>> search(QString title,
                                                                                 QString artist);

Q_SIGNALS:
    void durationsChanged();
    void artworksChanged();

private:
    QCoro::Task<> run(QString key, QString title, QString artist);

    HttpClient &http_;
    const RuntimeConfig &config_;
    QHash<QString, double> durations_;
    QHash<QString, QString> artworks_;
    QSet<QString> resolved_;
    QSet<QString> inFlight_;
};

} // namespace marlune::app
