#pragma once
// The small rules of the now-playing views as pure functions (unit-tested) and as the QML singleton
// `NowPlayingRules` the leaf views call: time texts, the sleep-timer and song-search dialogs, the mini
// player's centre button and progress line, the scrubbers, the live dot's shimmer band and the speaker
// volume slider's geometry. Nothing here touches a store.

#include "Marlune/metadata/LyricsStore.h"
#include "Marlune/model/Records.h"
#include "Marlune/platform/RuntimeConfig.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marlune::nowplaying {

// Seconds as "m:ss" below an hour, else "h:mm:ss"; the fraction is dropped.
QString formatPlaybackTime(double seconds);
// The sleep countdown: whole seconds left (none below 1) as "%d:%02d"; minutes are not wrapped into hours.
QString remainingTimeText(const QDateTime &end, const QDateTime &now);
// Whole minutes left, rounded up; none without a timer or when its time has come.
std::optional<int> sleepMinutesLeft(const std::optional<QDateTime> &sleepUntil, const QDateTime &now);
// "Playback stops in N min.", or none when no minutes are left.
std::optional<QString> sleepMessage(std::optional<int> minutesLeft);
// The sleep item of the "More" menus.
QString sleepMenuLabel(std::optional<int> minutesLeft);

// One action of a confirmation dialog.
struct DialogAction {
    enum class Role { Plain, Destructive, Cancel };
    QString key;
    QString label;
    Role role = Role::Plain;
    bool operator==(const DialogAction &) const = default;
};
QVariantList toVariant(const QList<DialogAction> &actions);

// "Turn Off" (only while a timer is set), 15, 30 and 60 minutes, "Cancel". Keys: "off", "15", "30", "60",
// "cancel".
QList<DialogAction> sleepOptions(bool timerSet);
// What a sleep option does: set minutes, turn the timer off, or nothing.
struct SleepChoice {
    enum class Kind { None, Set, TurnOff };
    Kind kind = Kind::None;
    int minutes = 0;
    bool operator==(const SleepChoice &) const = default;
};
SleepChoice sleepChoice(const QString &key);

enum class MusicService { appleMusic, spotify, youTube };
// "Open in Apple Music", "Open in Spotify", "Open in YouTube", "Cancel"; keys "appleMusic", "spotify",
// "youTube", "cancel".
QList<DialogAction> musicServiceOptions();
std::optional<MusicService> musicServiceFromKey(const QString &key);
// The title and the artist, each only when not empty, joined with one space; nothing is trimmed.
QString songSearchText(const QString &title, const QString &artist);

// The web hosts the song searches open; runtime settings override the services' public hosts.
struct SearchHosts {
    static constexpr auto kAppleMusicKey = "appleMusicSearchHost";
    static constexpr auto kSpotifyKey = "spotifySearchHost";
    static constexpr auto kYouTubeKey = "youTubeSearchHost";
    QString appleMusic = QStringLiteral("music.apple.com");
    QString spotify = QStringLiteral("open.spotify.com");
    QString youTube = QStringLiteral("www.youtube.com");
    static SearchHosts fromConfig(const app::RuntimeConfig &config);
};
// The search page of a service for a search text, the text percent-encoded as one query value or path
// segment (only ASCII letters, digits and "-._~" stay); none when the result does not parse.
std::optional<QUrl> songSearchURL(MusicService service, const QString &text, const SearchHosts &hosts);

// "Lyrics via ..." for the source that answered; empty without a source.
QString lyricsCredit(std::optional<app::LyricsStore::Source> source);

// The mini player's centre button: its symbol, accessibility label and action ("stop" or "playPause").
struct CentreButton {
    QString symbol;
    QString label;
    QString action;
    bool operator==(const CentreButton &) const = default;
};
CentreButton miniPlayerCentre(bool hasPlayPause, std::optional<bool> songIsPlaying);
// Width of the mini player's progress bar: width x fraction, never negative, not capped; 0 for none.
double miniProgressWidth(std::optional<double> fraction, double width);

// The signature scrubber's fill fraction: none as 0, then limited to 0...1.
double signatureFraction(std::optional<double> fraction);
// The shimmer band: its width and its horizontal shift for a running clock value.
struct ShimmerBand {
    double width = 0;
    double offset = 0;
};
ShimmerBand shimmerBand(double barWidth, double time);

// The speaker volume slider (16-point thumb): what it draws for a value, and the value under the pointer.
struct VolumeSliderGeometry {
    double usable = 1;
    double fraction = 0;
    double fillWidth = 8;
    double thumbX = 0;
};
VolumeSliderGeometry volumeSliderGeometry(double width, double value);
double volumeSliderValueAt(double x, double width);

// The Daylight progress bar's accessibility value: floor(fraction x 100) and " percent".
QString progressAccessibilityValue(double fraction);

// A channel's name as the views show it: the core's display name when not empty, else the name.
QString channelDisplayName(const QString &name);

class NowPlayingRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString formatPlaybackTime(double seconds) const {
        return nowplaying::formatPlaybackTime(seconds);
    }
    // {symbol, label, action}; `songIsPlaying` undefined for live channels.
    Q_INVOKABLE QVariantMap miniPlayerCentre(bool hasPlayPause, const QVariant &songIsPlaying) const;
    Q_INVOKABLE double miniProgressWidth(const QVariant &fraction, double width) const;
    Q_INVOKABLE double signatureFraction(const QVariant &fraction) const;
    // {width, offset}
    Q_INVOKABLE QVariantMap shimmerBand(double barWidth, double time) const;
    // {usable, fraction, fillWidth, thumbX}
    Q_INVOKABLE QVariantMap volumeSliderGeometry(double width, double value) const;
    Q_INVOKABLE double volumeSliderValueAt(double x, double width) const {
        return nowplaying::volumeSliderValueAt(x, width);
    }
    Q_INVOKABLE QString progressAccessibilityValue(double fraction) const {
        return nowplaying::progressAccessibilityValue(fraction);
    }
    Q_INVOKABLE QString channelDisplayName(const QString &name) const {
        return nowplaying::channelDisplayName(name);
    }
    // The mini player and the resume bar are near black in every look: with a light palette their
    // texts and glyphs take the dark palette's colours (else dark ink would sit on black).
    // {ink, dim, faint, card, line}; empty for a dark palette (the palette's own colours apply).
    Q_INVOKABLE QVariantMap barColors(bool paletteIsLight) const;
    // The font with this letter spacing (tracking) in points.
    Q_INVOKABLE QFont tracked(QFont font, double spacing) const {
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        return font;
    }
    // Seconds since 1 January 2001 (UTC): the running clock the paper scrubber's shimmer is drawn from.
    Q_INVOKABLE double referenceSeconds() const;
};

} // namespace marlune::nowplaying
