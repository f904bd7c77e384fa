#pragma once
// The stations and M3U playlists the user added by hand, as channels for the custom tab: stations
// first ("cst-" ids, category "My Stations"), then every playlist's entries ("cpl-" ids), all
// playlists fetched at once. A failing playlist is only logged; the others still show.
// Main thread only.

#include "Marlune/model/Records.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace marlune::app {

class HttpClient;
class SettingsStore;

class CustomStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelsChanged FINAL)
public:
    static constexpr auto kStationCategory = "My Stations";

    CustomStore(SettingsStore &settings, HttpClient &http, QObject *parent = nullptr);

    const QList<Channel> &channels() const { return channels_; }
    bool isLoading() const { return isLoading_; }
    QString error() const { return error_.value_or(QString()); }
    int channelCount() const { return int(channels_.size()); }

    // Publishes the stations and every playlist's channels once all playlists have answered.
    // A load started later supersedes this one.
    QCoro::Task<> load();
    // One playlist's channels, or an empty list when it cannot be fetched.
    QCoro::Task<QList<Channel>> fetchPlaylist(QString name, QString url);

Q_SIGNALS:
    void channelsChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    void setLoading(bool loading);

    SettingsStore &settings_;
    HttpClient &http_;
    QList<Channel> channels_;
    bool isLoading_ = false;
    std::optional<QString> error_; // no failure sets it: playlist failures are only logged
    quint64 generation_ = 0;
};

} // namespace marlune::app
