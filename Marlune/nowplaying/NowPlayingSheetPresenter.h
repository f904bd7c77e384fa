#pragma once
// The now-playing sheet (the main window's now-playing pane) in every look: the rules its layouts share
// (station name, title and artist lines, the "Live" line's source, the song position, the artwork, the
// output line and its device), the "More" menus, the two dialogs and the lyrics area. The main window
// sets the inputs and connects the request signals; the QML layouts only draw the outputs. Main thread.
//
//   presenter.setChannel(channel);  presenter.setTrack(u"Blue Moon"_s, u"Night Shift"_s, artURL);
//   connect(&presenter, &NowPlayingSheetPresenter::stopRequested, ...);
//   NowPlayingSheet { presenter: nowPlayingSheet }          // QML

#include "Marlune/model/Records.h"
#include "Marlune/model/TaggedMatch.h"
#include "Marlune/nowplaying/NowPlayingRules.h"
#include "Marlune/nowplaying/ObservedObject.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace marlune::app {
class Clock;
class LyricsStore;
class PlayerManager;
class TrackDurationLookup;
} // namespace marlune::app

namespace marlune::nowplaying {

class AudioFactsProvider;

// Where the audio goes, as the views read it from the Sonos manager and the cast state.
struct OutputState {
    bool sonosGiven = false;    // Sonos output is turned on
    bool sonosActive = false;   // a speaker plays this computer's stream
    QString sonosDeviceName{};  // its room name
    bool sonosStarting = false; // the speaker is still being started
    bool castGiven = false;
    bool castConnected = false;
    std::optional<QString> castDeviceName{};
};

// The sheet's inputs the shared rules read.
struct SheetInputs {
    app::Channel channel;
    QString trackTitle;  // empty: no title known
    QString trackArtist; // empty: none
    std::optional<QUrl> albumArtURL;
    OutputState output;
    bool playerGiven = false;
    bool isReconnecting = false;
    std::optional<app::TaggedMatch> shazamMatch;
    QString satelliteSectionName; // the user's name for the satellite section; empty: "Satellite"
};

namespace SheetRules {

bool isLibrarySong(const app::Channel &channel);
QString stationName(const app::Channel &channel);
QString displayTitle(const app::Channel &channel, const QString &trackTitle);
// Empty when there is no artist line.
QString artistLine(const app::Channel &channel, const QString &trackTitle, const QString &trackArtist);
// The tail of the "Live" line; empty when there is none.
QString sourceSuffix(const SheetInputs &in);
bool isOnSonos(const OutputState &out);
// The position within a live song (0...1), from the recognition match heard on this channel for this
// title and the song's known duration; none whenever any of that is missing.
std::optional<double> songFraction(const SheetInputs &in, std::optional<double> duration,
                                   const QDateTime &now);
// The artwork address (its text): the album art, else the looked-up artwork of the titled song.
QString artworkURL(const SheetInputs &in, const std::optional<QString> &lookedUpArtwork);
QString outputLine(const OutputState &out);
QString outputHint(const OutputState &out);
QString outputSubline(const OutputState &out, const app::Channel &channel);
QString outputDeviceIcon(const OutputState &out);
QString outputDeviceName(const OutputState &out);

// An item of a "More" menu; a divider has the key "divider" and no label.
struct MenuItem {
    QString key;
    QString label;
    QString symbol;
    bool destructive = false;
    bool operator==(const MenuItem &) const = default;
};
struct MenuInputs {
    bool hasTitle = false;
    bool showLyrics = false;
    std::optional<int> sleepMinutesLeft{};
    bool sleepSet = false;
    bool sonosGiven = false;
    std::optional<bool> isFavorite{}; // none, or no toggle action: no favourite item
};
// The paper and classic menu: lyrics, find, sleep, speakers, divider, stop.
QList<MenuItem> moreMenu(const MenuInputs &in);
// The Daylight menu: favourite, lyrics, find, sleep, divider, stop (no speakers).
QList<MenuItem> daylightMoreMenu(const MenuInputs &in);
QVariantList toVariant(const QList<MenuItem> &items);

// What the lyrics area shows: "loading", "text", "empty" ("No lyrics available") or "none".
QString lyricsState(bool isLoading, const std::optional<QString> &lyrics, bool hasTitle);

} // namespace SheetRules

class NowPlayingSheetPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    // Inputs the layouts read as they are.
    Q_PROPERTY(QString channelId READ channelId NOTIFY changed FINAL)
    Q_PROPERTY(QString channelLogo READ channelLogo NOTIFY changed FINAL)
    // {id, name, logo, catName, url}, as the speaker picker takes it.
    Q_PROPERTY(QVariantMap channelMap READ channelMap NOTIFY changed FINAL)
    Q_PROPERTY(QString trackTitle READ trackTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString trackArtist READ trackArtist NOTIFY changed FINAL)
    Q_PROPERTY(bool hasTitle READ hasTitle NOTIFY changed FINAL)
    Q_PROPERTY(bool inPane READ inPane WRITE setInPane NOTIFY changed FINAL)
    Q_PROPERTY(QObject *player READ player NOTIFY changed FINAL)
    Q_PROPERTY(QObject *sonosManager READ sonosManager NOTIFY changed FINAL)
    Q_PROPERTY(QObject *audioFacts READ audioFacts NOTIFY changed FINAL)
    Q_PROPERTY(QString stationLogoURL READ stationLogoURL NOTIFY changed FINAL)
    // Shared rules.
    Q_PROPERTY(bool isLibrarySong READ isLibrarySong NOTIFY changed FINAL)
    Q_PROPERTY(QString stationName READ stationName NOTIFY changed FINAL)
    Q_PROPERTY(QString displayTitle READ displayTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString artistLine READ artistLine NOTIFY changed FINAL)
    Q_PROPERTY(QString liveText READ liveText NOTIFY changed FINAL)
    Q_PROPERTY(QString artworkURL READ artworkURL NOTIFY changed FINAL)
    Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY changed FINAL)
    Q_PROPERTY(bool showSongTransport READ showSongTransport NOTIFY changed FINAL)
    Q_PROPERTY(bool showAudioLine READ showAudioLine NOTIFY changed FINAL)
    Q_PROPERTY(bool showPausedPill READ showPausedPill NOTIFY changed FINAL)
    // Output.
    Q_PROPERTY(bool sonosGiven READ sonosGiven NOTIFY changed FINAL)
    Q_PROPERTY(bool isOnSonos READ isOnSonos NOTIFY changed FINAL)
    Q_PROPERTY(QString outputLine READ outputLine NOTIFY changed FINAL)
    Q_PROPERTY(QString outputHint READ outputHint NOTIFY changed FINAL)
    Q_PROPERTY(QString outputSubline READ outputSubline NOTIFY changed FINAL)
    Q_PROPERTY(QString outputDeviceIcon READ outputDeviceIcon NOTIFY changed FINAL)
    Q_PROPERTY(QString outputDeviceName READ outputDeviceName NOTIFY changed FINAL)
    // Favourite and skipping.
    Q_PROPERTY(bool showFavorite READ showFavorite NOTIFY changed FINAL)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY changed FINAL)
    Q_PROPERTY(QString favoriteLabel READ favoriteLabel NOTIFY changed FINAL)
    Q_PROPERTY(QString paperFavoriteLabel READ paperFavoriteLabel NOTIFY changed FINAL)
    Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY changed FINAL)
    Q_PROPERTY(bool canNext READ canNext NOTIFY changed FINAL)
    // Lyrics.
    Q_PROPERTY(bool showLyrics READ showLyrics NOTIFY changed FINAL)
    Q_PROPERTY(bool showLyricsArea READ showLyricsArea NOTIFY changed FINAL)
    Q_PROPERTY(QString lyricsState READ lyricsState NOTIFY changed FINAL)
    Q_PROPERTY(QString lyricsText READ lyricsText NOTIFY changed FINAL)
    Q_PROPERTY(QString lyricsCredit READ lyricsCredit NOTIFY changed FINAL)
    // The Daylight backdrop's tint (invalid: none) and the dialogs' actions.
    Q_PROPERTY(QColor daylightTint READ daylightTint NOTIFY changed FINAL)
    Q_PROPERTY(bool hasTint READ hasTint NOTIFY changed FINAL)
    Q_PROPERTY(bool sleepSet READ sleepSet NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList sleepOptions READ sleepOptions NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList musicServiceOptions READ musicServiceOptions CONSTANT FINAL)

public:
    struct Dependencies {
        app::LyricsStore *lyrics = nullptr;            // the sheet's own lyrics; none: no lyrics
        app::TrackDurationLookup *durations = nullptr; // song lengths and artwork; none: unknown
        app::Clock *clock = nullptr;                   // none: the system clock
        SearchHosts searchHosts;
    };

    explicit NowPlayingSheetPresenter(QObject *parent = nullptr);
    NowPlayingSheetPresenter(Dependencies dependencies, QObject *parent = nullptr);
    ~NowPlayingSheetPresenter() override;

    // --- inputs (the main window sets these) ---
    void setChannel(const app::Channel &channel);
    void setTrack(const QString &title, const QString &artist, const std::optional<QUrl> &albumArtURL);
    void setSleepUntil(const std::optional<QDateTime> &until);
    void setPlayer(app::PlayerManager *player);
    // Objects with the properties activeDevice (a record with "name", or none), starting and volume, and
    // the invokable commitVolume(double); none while Sonos output is off.
    void setSonosManager(QObject *manager);
    // An object with the properties isConnected and deviceName; none: no cast state.
    void setCastManager(QObject *manager);
    void setShazamMatch(const std::optional<app::TaggedMatch> &match);
    // None hides the favourite controls, as does a missing toggle action.
    void setFavorite(std::optional<bool> isFavorite, bool canToggle);
    void setSkipActions(bool canPrevious, bool canNext);
    void setAudioFacts(AudioFactsProvider *provider);
    void setStationLogoURL(const std::optional<QString> &url);
    void setInPane(bool inPane);
    void setSatelliteSectionName(const QString &name);

    // --- outputs ---
    QString channelId() const { return in_.channel.id; }
    QString channelLogo() const { return in_.channel.logo; }
    const app::Channel &channel() const { return in_.channel; }
    QVariantMap channelMap() const { return channelToVariant(in_.channel); }
    QString trackTitle() const { return in_.trackTitle; }
    QString trackArtist() const { return in_.trackArtist; }
    bool hasTitle() const { return !in_.trackTitle.isEmpty(); }
    bool inPane() const { return inPane_; }
    QObject *player() const;
    QObject *sonosManager() const { return sonos_.object(); }
    QObject *audioFacts() const;
    QString stationLogoURL() const { return stationLogoURL_.value_or(QString()); }
    bool isLibrarySong() const { return SheetRules::isLibrarySong(in_.channel); }
    QString stationName() const { return stationName_; }
    QString displayTitle() const { return displayTitle_; }
    QString artistLine() const { return artistLine_; }
    QString sourceSuffix() const { return sourceSuffix_; }
    QString liveText() const { return QStringLiteral("Live") + sourceSuffix_; }
    QString artworkURL() const { return artworkURL_; }
    bool isReconnecting() const { return in_.isReconnecting; }
    bool showSongTransport() const;
    bool showAudioLine() const { return isLibrarySong() && audioFacts() != nullptr; }
    bool showPausedPill() const;
    bool sonosGiven() const { return in_.output.sonosGiven; }
    bool isOnSonos() const { return SheetRules::isOnSonos(in_.output); }
    QString outputLine() const { return SheetRules::outputLine(in_.output); }
    QString outputHint() const { return SheetRules::outputHint(in_.output); }
    QString outputSubline() const { return SheetRules::outputSubline(in_.output, in_.channel); }
    QString outputDeviceIcon() const { return SheetRules::outputDeviceIcon(in_.output); }
    QString outputDeviceName() const { return SheetRules::outputDeviceName(in_.output); }
    bool showFavorite() const { return isFavorite_.has_value() && canToggleFavorite_; }
    bool isFavorite() const { return isFavorite_.value_or(false); }
    QString favoriteLabel() const;
    QString paperFavoriteLabel() const;
    bool canPrevious() const { return canPrevious_; }
    bool canNext() const { return canNext_; }
    bool showLyrics() const { return showLyrics_; }
    bool showLyricsArea() const { return showLyrics_ && hasTitle(); }
    QString lyricsState() const;
    QString lyricsText() const;
    QString lyricsCredit() const;
    QColor daylightTint() const { return daylightTint_.value_or(QColor()); }
    bool hasTint() const { return daylightTint_.has_value(); }
    bool sleepSet() const { return sleepUntil_.has_value(); }
    QVariantList sleepOptions() const { return toVariant(nowplaying::sleepOptions(sleepSet())); }
    QVariantList musicServiceOptions() const { return toVariant(nowplaying::musicServiceOptions()); }

    // The song position now (undefined: none); the scrubbers and the Daylight bar ask it on every tick.
    Q_INVOKABLE QVariant songFraction() const;
    std::optional<double> songFractionAt(const QDateTime &now) const;
    // The menus as they are now (the sleep item counts the minutes left): [{key, label, symbol,
    // destructive}].
    Q_INVOKABLE QVariantList moreMenu() const;
    Q_INVOKABLE QVariantList daylightMoreMenu() const;
    // The sleep dialog's message now; undefined when there is none.
    Q_INVOKABLE QVariant sleepMessage() const;
    QString songSearchText() const { return nowplaying::songSearchText(in_.trackTitle, in_.trackArtist); }

    // --- view life and user actions ---
    // The sheet came on screen: start the lyrics and duration lookups for the song.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // The Daylight look shows its tint: keep it computed for the artwork.
    Q_INVOKABLE void setTintWanted(bool wanted);
    Q_INVOKABLE void stop();
    // The speaker picker takes over from this computer: only the local playback stops.
    Q_INVOKABLE void stopLocal();
    Q_INVOKABLE void close();
    Q_INVOKABLE void output();
    Q_INVOKABLE void toggleLyrics();
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    // A "More" menu item by key.
    Q_INVOKABLE void triggerMenu(const QString &key);
    Q_INVOKABLE void chooseSleepOption(const QString &key);
    Q_INVOKABLE void chooseMusicService(const QString &key);
    // The speaker volume slider was let go: send the published volume to the speakers.
    Q_INVOKABLE void commitVolume();

Q_SIGNALS:
    void changed();
    void stopRequested();
    void localStopRequested();
    void dismissRequested();
    void sleepTimerRequested(int minutes);
    void sleepTimerCancelRequested();
    void toggleFavoriteRequested();
    void previousRequested();
    void nextRequested();
    // The view opens these.
    void sleepOptionsRequested();
    void musicServicesRequested();
    void sonosPickerRequested();

private Q_SLOTS:
    void recompute();

private:
    void refreshTrackLookups();
    std::optional<QString> nonEmptyArtist() const;
    void startTint();
    QCoro::Task<> tintTask(QUrl url, quint64 generation);
    SheetRules::MenuInputs menuInputs() const;
    app::Clock &clock() const;

    Dependencies deps_;
    SheetInputs in_;
    std::optional<QDateTime> sleepUntil_;
    QPointer<app::PlayerManager> player_;
    ObservedObject sonos_;
    ObservedObject cast_;
    QPointer<AudioFactsProvider> audioFacts_;
    std::optional<bool> isFavorite_;
    bool canToggleFavorite_ = false;
    bool canPrevious_ = false;
    bool canNext_ = false;
    std::optional<QString> stationLogoURL_;
    bool inPane_ = true;
    bool showLyrics_ = false;
    bool appeared_ = false;
    bool tintWanted_ = false;
    std::optional<QColor> daylightTint_;
    quint64 tintGeneration_ = 0;

    QString stationName_;
    QString displayTitle_;
    QString artistLine_;
    QString sourceSuffix_;
    QString artworkURL_;
};

} // namespace marlune::nowplaying
