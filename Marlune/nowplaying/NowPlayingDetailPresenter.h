#pragma once
// The main window's now-playing panel: what plays (a channel, or a Plex track) with its artwork and
// three text lines, the reconnecting notice, the Sonos output line, the round controls (Stop, sleep
// timer, speakers), the sleep countdown; or, when nothing plays, the last channel with Resume or an
// invitation to pick one. The track is resolved once per change of the inputs (one "track.resolve"
// call), and every line and the artwork key read that answer. Main thread.
//
//   presenter.setChannel(channel);  presenter.setMcTrack(track);
//   connect(&presenter, &NowPlayingDetailPresenter::stopRequested, ...);
//   NowPlayingDetail { presenter: nowPlayingDetail }          // QML

#include "Marlune/metadata/TrackInfoResolver.h"
#include "Marlune/model/Records.h"
#include "Marlune/model/TaggedMatch.h"
#include "Marlune/nowplaying/ObservedObject.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marlune::app {
class Clock;
}

namespace marlune::nowplaying {

struct DetailInputs {
    std::optional<app::Channel> channel;
    std::optional<QList<app::EPGEntry>> epg;
    std::optional<app::PlexTrack> plexTrack;
    std::optional<QUrl> plexThumbURL;
};

namespace DetailRules {

// The channel's display name; empty without a channel.
QString channelDisplayName(const std::optional<app::Channel> &channel);
struct Lines {
    QString title;
    QString subtitle;
    QString detail;
    bool operator==(const Lines &) const = default;
};
Lines lines(const DetailInputs &in, const std::optional<app::ResolvedTrack> &track);
// The artwork key: the address text of the Plex artwork, else the track's art, else the channel's logo
// (its "http://" read as "https://"); empty when none forms an address.
QString artworkURL(const DetailInputs &in, const std::optional<app::ResolvedTrack> &track);
// "track.resolve"; a failure is logged (one line for every failing call) and answers none.
std::optional<app::ResolvedTrack> resolve(const app::TrackInfoResolver::ResolveParams &params);

struct ControlButton {
    QString key; // "stop", "sleep", "sonos"
    QString symbol;
    bool active = false;
    QString text; // help text; also the accessibility label in the Daylight look
    bool operator==(const ControlButton &) const = default;
};
QList<ControlButton> controls(bool sleepSet, bool sonosGiven, bool sonosActive);

} // namespace DetailRules

class NowPlayingDetailPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(bool showsContent READ showsContent NOTIFY changed FINAL)
    Q_PROPERTY(bool showsLastPlayed READ showsLastPlayed NOTIFY changed FINAL)
    Q_PROPERTY(QString titleLine READ titleLine NOTIFY changed FINAL)
    Q_PROPERTY(QString subtitleLine READ subtitleLine NOTIFY changed FINAL)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY changed FINAL)
    Q_PROPERTY(QString artworkURL READ artworkURL NOTIFY changed FINAL)
    Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY changed FINAL)
    Q_PROPERTY(bool showsSonosSection READ showsSonosSection NOTIFY changed FINAL)
    Q_PROPERTY(QString sonosOutputText READ sonosOutputText NOTIFY changed FINAL)
    Q_PROPERTY(QObject *sonosManager READ sonosManager NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList controls READ controls NOTIFY changed FINAL)
    Q_PROPERTY(bool sleepSet READ sleepSet NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList sleepOptions READ sleepOptions NOTIFY changed FINAL)
    Q_PROPERTY(QString lastChannelId READ lastChannelId NOTIFY changed FINAL)
    Q_PROPERTY(QString lastChannelName READ lastChannelName NOTIFY changed FINAL)
    Q_PROPERTY(QString lastChannelLogo READ lastChannelLogo NOTIFY changed FINAL)
    // The channel handed to the speaker picker (undefined: none); kept after the picker closes.
    Q_PROPERTY(QVariant pendingSonosChannel READ pendingSonosChannel NOTIFY pendingSonosChannelChanged FINAL)

public:
    explicit NowPlayingDetailPresenter(QObject *parent = nullptr);
    NowPlayingDetailPresenter(app::Clock &clock, QObject *parent = nullptr);

    // --- inputs (the main window sets these) ---
    void setChannel(const std::optional<app::Channel> &channel);
    void setEpg(const std::optional<QList<app::EPGEntry>> &epg);
    void setNowPlayingEntry(const std::optional<app::XMFeedEntry> &entry);
    void setMcTrack(const std::optional<app::MCTrack> &track);
    void setPlexTrack(const std::optional<app::PlexTrack> &track, const std::optional<QUrl> &thumbURL);
    void setSxmEntry(const std::optional<app::SXMNowPlayingEntry> &entry);
    void setShazamMatch(const std::optional<app::TaggedMatch> &match);
    void setIsReconnecting(bool reconnecting);
    void setSleepUntil(const std::optional<QDateTime> &until);
    void setLastChannel(const std::optional<app::Channel> &channel);
    // An object with the properties activeDevice (a record with "name", or none) and volume, and the
    // invokable commitVolume(double); none while Sonos output is off.
    void setSonosManager(QObject *manager);

    // Holds back the track resolution while several inputs change at once: one core call at the end.
    class Batch {
    public:
        explicit Batch(NowPlayingDetailPresenter &presenter) : presenter_(presenter) {
            ++presenter_.batchDepth_;
        }
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        NowPlayingDetailPresenter &presenter_;
    };

    // --- outputs ---
    bool showsContent() const { return in_.channel.has_value() || in_.plexTrack.has_value(); }
    bool showsLastPlayed() const { return !showsContent() && lastChannel_.has_value(); }
    QString titleLine() const { return lines_.title; }
    QString subtitleLine() const { return lines_.subtitle; }
    QString detailLine() const { return lines_.detail; }
    QString artworkURL() const { return artworkURL_; }
    bool isReconnecting() const { return isReconnecting_; }
    bool showsSonosSection() const { return sonos_.present() && sonos_.hasRecord("activeDevice"); }
    QString sonosOutputText() const;
    QObject *sonosManager() const { return sonos_.object(); }
    QVariantList controls() const;
    bool sleepSet() const { return sleepUntil_.has_value(); }
    QVariantList sleepOptions() const;
    QString lastChannelId() const { return lastChannel_ ? lastChannel_->id : QString(); }
    QString lastChannelName() const { return DetailRules::channelDisplayName(lastChannel_); }
    QString lastChannelLogo() const { return lastChannel_ ? lastChannel_->logo : QString(); }
    QVariant pendingSonosChannel() const;
    const std::optional<app::ResolvedTrack> &resolvedTrack() const { return resolved_; }

    // "Sleeping in m:ss" now; empty without a timer.
    Q_INVOKABLE QString sleepCountdownText() const;

    // --- user actions ---
    // A control of the row by key ("stop", "sleep", "sonos").
    Q_INVOKABLE void pressControl(const QString &key);
    Q_INVOKABLE void chooseSleepOption(const QString &key);
    Q_INVOKABLE void resume();
    Q_INVOKABLE void stop();
    // The speaker picker takes over from this computer: only the local playback stops.
    Q_INVOKABLE void stopLocal();
    // The volume slider was let go: send the published volume to the speakers, once.
    Q_INVOKABLE void commitVolume();

Q_SIGNALS:
    void changed();
    void pendingSonosChannelChanged();
    void stopRequested();
    void localStopRequested();
    void resumeRequested();
    void sleepTimerRequested(int minutes);
    void sleepTimerCancelRequested();
    // The view opens these.
    void sleepOptionsRequested();
    void sonosPickerRequested();

private Q_SLOTS:
    void recompute();

private:
    app::Clock &clock_;
    DetailInputs in_;
    std::optional<app::XMFeedEntry> nowPlayingEntry_;
    std::optional<app::MCTrack> mcTrack_;
    std::optional<app::SXMNowPlayingEntry> sxmEntry_;
    std::optional<app::TaggedMatch> shazamMatch_;
    bool isReconnecting_ = false;
    std::optional<QDateTime> sleepUntil_;
    std::optional<app::Channel> lastChannel_;
    ObservedObject sonos_;
    std::optional<app::Channel> pendingSonosChannel_;

    std::optional<app::ResolvedTrack> resolved_;
    DetailRules::Lines lines_;
    QString artworkURL_;
    int batchDepth_ = 0;
    bool batchDirty_ = false;
};

} // namespace marlune::nowplaying
