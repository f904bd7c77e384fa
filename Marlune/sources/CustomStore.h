#pragma once
// The stations and M3U playlists the user added by hand, as channels for the custom tab: stations
// first ("cst-" ids, category "My Stations"), published at once, then each playlist's entries
// ("cpl-" ids) as its download answers, all playlists fetched at once. A playlist that gives no
// channels (not found, not a playlist, no answer) is listed in `failures` with a short reason and
// written to the error log; the others still show. On a reload a playlist keeps what it showed
// until its new answer arrives. Main thread only.

#include "Marlune/model/Records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <optional>

namespace marlune::app {

class HttpClient;
class SettingsStore;
class SourceFailure;

class CustomStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelsChanged FINAL)
    // [{name, reason}] of the playlists that gave no channels, in the order they failed.
    Q_PROPERTY(QVariantList failures READ failureRows NOTIFY failuresChanged FINAL)
public:
    static constexpr auto kStationCategory = "My Stations";

    struct PlaylistFailure {
        QString key; // the playlist's id and its place among playlists of that id
        QString name;
        QString reason; // a few words: "not found (HTTP 404)", "not a playlist", ...
        bool operator==(const PlaylistFailure &) const = default;
    };

    CustomStore(SettingsStore &settings, HttpClient &http, QObject *parent = nullptr);

    const QList<Channel> &channels() const { return channels_; }
    const QList<PlaylistFailure> &failures() const { return failures_; }
    QVariantList failureRows() const;
    bool isLoading() const { return isLoading_; }
    QString error() const { return error_.value_or(QString()); }
    int channelCount() const { return int(channels_.size()); }

    // Publishes the stations, then each playlist's channels or failure as it answers; ends when
    // every playlist has answered. A load started later supersedes this one.
    QCoro::Task<> load();

    // Why a playlist download gave nothing, in a few words.
    static QString failureReason(const SourceFailure &failure);
    static QString notAPlaylistReason();

Q_SIGNALS:
    void channelsChanged();
    void isLoadingChanged();
    void errorChanged();
    void failuresChanged();

private:
    // One playlist's channels, in the order the playlists answered.
    struct Answered {
        QString key;
        QList<Channel> channels;
    };
    QCoro::Task<> loadPlaylist(quint64 generation, QString key, CustomPlaylist playlist);
    void answered(const QString &key, std::optional<PlaylistFailure> failure, QList<Channel> channels);
    void publishChannels();
    void setLoading(bool loading);

    SettingsStore &settings_;
    HttpClient &http_;
    QList<Channel> stations_;
    QList<Answered> answered_;
    QList<Channel> channels_;
    QList<PlaylistFailure> failures_;
    bool isLoading_ = false;
    std::optional<QString> error_; // no failure sets it: each playlist's failure is its own row
    quint64 generation_ = 0;
    int pending_ = 0; // playlists of the current load still downloading
};

} // namespace marlune::app
