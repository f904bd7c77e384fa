/*
 * Turns plain values such as seconds, fractions, option keys and channel names into the texts,
 * dialog rows, web addresses and sizes the now-playing views draw. The free functions hold the
 * arithmetic, and those that depend on the time take it as an argument, so the caller decides
 * which clock counts. A class member that shares its name with a free function is a thin adapter
 * for QML: it unpacks a QVariant where needed, calls the function and packs a returned struct into
 * a map. Dialog keys make a round trip: sleepOptions and musicServiceOptions hand them out,
 * sleepChoice and musicServiceFromKey read them back.
 */
#include "Marlune/nowplaying/NowPlayingRules.h"

#include "Marlune/model/LogoCache.h"
#include "Marlune/model/Theme.h"

#include <algorithm>
#include <cmath>

namespace marlune::nowplaying {

using namespace Qt::StringLiterals;

namespace {

QString twoDigits(long long value) {
    return QString::number(value).rightJustified(2, u'0');
}

// Undefined, null or non-numeric QML values become "no value" here, so the free functions can tell
// an unknown fraction from a real 0.
std::optional<double> fractionFrom(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    const double f = value.toDouble(&ok);
    if (!ok) return std::nullopt;
    return f;
}

} // namespace

QString formatPlaybackTime(double seconds) {
    // NaN and infinity are sorted out before the cast, because converting them to an integer is
    // undefined. The lower limit comes before floor, otherwise -0.5 would become -1.
    const long long s =
        std::isfinite(seconds) ? static_cast<long long>(std::floor(std::max(seconds, 0.0))) : 0;
    // 3599 gives "59:59", 3600 gives "1:00:00" and 3725.9 gives "1:02:05".
    if (s < 3600) return QString::number(s / 60) + u':' + twoDigits(s % 60);
    return QString::number(s / 3600) + u':' + twoDigits((s % 3600) / 60) + u':' + twoDigits(s % 60);
}

QString remainingTimeText(const QDateTime &end, const QDateTime &now) {
    const double seconds = double(now.msecsTo(end)) / 1000.0;
    long long whole = static_cast<long long>(std::trunc(seconds));
    // An end that has passed gives a negative count; it reads "0:00" instead of a minus sign. With
    // 3725.8 seconds left the text is "62:05".
    if (whole < 1) whole = 0;
    return QString::number(whole / 60) + u':' + twoDigits(whole % 60);
}

std::optional<int> sleepMinutesLeft(const std::optional<QDateTime> &sleepUntil, const QDateTime &now) {
    if (!sleepUntil || !sleepUntil->isValid()) return std::nullopt;
    const double seconds = double(now.msecsTo(*sleepUntil)) / 1000.0;
    // Leaving at zero here means the rounding below yields at least 1: half a second left counts
    // as 1 minute, 61 seconds as 2.
    if (seconds <= 0) return std::nullopt;
    return static_cast<int>(std::ceil(seconds / 60.0));
}

std::optional<QString> sleepMessage(std::optional<int> minutesLeft) {
    if (!minutesLeft) return std::nullopt;
    return u"Playback stops in %1 min."_s.arg(*minutesLeft);
}

QString sleepMenuLabel(std::optional<int> minutesLeft) {
    if (!minutesLeft) return u"Sleep timer"_s;
    return u"Sleep timer · %1 min left"_s.arg(*minutesLeft);
}

QVariantList toVariant(const QList<DialogAction> &actions) {
    QVariantList out;
    for (const DialogAction &action : actions) {
        // The role travels to QML as a word, so the views compare these exact strings and need no
        // access to the C++ enum.
        const char *role = action.role == DialogAction::Role::Destructive ? "destructive"
                           : action.role == DialogAction::Role::Cancel    ? "cancel"
                                                                          : "plain";
        out.append(QVariantMap{
            {u"key"_s, action.key}, {u"label"_s, action.label}, {u"role"_s, QString::fromLatin1(role)}});
    }
    return out;
}

QList<DialogAction> sleepOptions(bool timerSet) {
    QList<DialogAction> out;
    if (timerSet) out.append({u"off"_s, u"Turn Off"_s, DialogAction::Role::Destructive});
    out.append({u"15"_s, u"15 minutes"_s, DialogAction::Role::Plain});
    out.append({u"30"_s, u"30 minutes"_s, DialogAction::Role::Plain});
    out.append({u"60"_s, u"60 minutes"_s, DialogAction::Role::Plain});
    out.append({u"cancel"_s, u"Cancel"_s, DialogAction::Role::Cancel});
    return out;
}

SleepChoice sleepChoice(const QString &key) {
    if (key == u"off") return {SleepChoice::Kind::TurnOff, 0};
    // These numbers must match the keys sleepOptions hands out; a duration added there but not
    // here would be shown and then do nothing when chosen.
    for (int minutes : {15, 30, 60})
        if (key == QString::number(minutes)) return {SleepChoice::Kind::Set, minutes};
    // "cancel" and unknown keys end here as Kind::None with 0 minutes, which callers pass over
    // without a signal.
    return {};
}

QList<DialogAction> musicServiceOptions() {
    return {
        {u"appleMusic"_s, u"Open in Apple Music"_s, DialogAction::Role::Plain},
        {u"spotify"_s, u"Open in Spotify"_s, DialogAction::Role::Plain},
        {u"youTube"_s, u"Open in YouTube"_s, DialogAction::Role::Plain},
        {u"cancel"_s, u"Cancel"_s, DialogAction::Role::Cancel},
    };
}

std::optional<MusicService> musicServiceFromKey(const QString &key) {
    if (key == u"appleMusic") return MusicService::appleMusic;
    if (key == u"spotify") return MusicService::spotify;
    if (key == u"youTube") return MusicService::youTube;
    return std::nullopt;
}

QString songSearchText(const QString &title, const QString &artist) {
    QStringList parts;
    if (!title.isEmpty()) parts.append(title);
    if (!artist.isEmpty()) parts.append(artist);
    return parts.join(u' ');
}

SearchHosts SearchHosts::fromConfig(const app::RuntimeConfig &config) {
    SearchHosts hosts;
    const auto override = [&](const char *key, QString &host) {
        // Trimmed first, so a setting that is missing or holds just spaces keeps the public host
        // set by the struct's initialiser.
        const QString value = config.value(QLatin1String(key)).trimmed();
        if (!value.isEmpty()) host = value;
    };
    override(kAppleMusicKey, hosts.appleMusic);
    override(kSpotifyKey, hosts.spotify);
    override(kYouTubeKey, hosts.youTube);
    return hosts;
}

std::optional<QUrl> songSearchURL(MusicService service, const QString &text, const SearchHosts &hosts) {
    // Letters, digits and "-._~" only: "&", "=", "?", "/" and "+" must never split the search text.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text));
    QString address;
    switch (service) {
    case MusicService::appleMusic:
        address = u"https://"_s + hosts.appleMusic + u"/us/search?term="_s + encoded;
        break;
    case MusicService::spotify:
        address = u"https://"_s + hosts.spotify + u"/search/"_s + encoded;
        break;
    case MusicService::youTube:
        address = u"https://"_s + hosts.youTube + u"/results?search_query="_s + encoded;
        break;
    }
    // Strict parsing matters for the host, which may come from a runtime setting: one with a space
    // in it, for example, makes the address invalid and the caller gets none instead of a silently
    // repaired address.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
}

QString lyricsCredit(std::optional<app::LyricsStore::Source> source) {
    if (!source) return {};
    switch (*source) {
    case app::LyricsStore::Source::genius:
        return u"Lyrics via Genius"_s;
    case app::LyricsStore::Source::lyricsOvh:
        return u"Lyrics via lyrics.ovh"_s;
    case app::LyricsStore::Source::lrclib:
        return u"Lyrics via LRCLIB"_s;
    }
    return {};
}

CentreButton miniPlayerCentre(bool hasPlayPause, std::optional<bool> songIsPlaying) {
    // An unknown playing state falls back to Stop even when play and pause are offered, since
    // neither of the two glyphs could be chosen truthfully.
    if (!hasPlayPause || !songIsPlaying) return {u"stop.fill"_s, u"Stop"_s, u"stop"_s};
    if (*songIsPlaying) return {u"pause.fill"_s, u"Pause"_s, u"playPause"_s};
    return {u"play.fill"_s, u"Play"_s, u"playPause"_s};
}

double miniProgressWidth(std::optional<double> fraction, double width) {
    if (!fraction || !std::isfinite(*fraction)) return 0;
    // A fraction of 1.2 on a width of 200 gives 240, so a view that must not overflow has to clip;
    // a negative fraction gives 0.
    return std::max(0.0, width * *fraction);
}

double signatureFraction(std::optional<double> fraction) {
    // NaN needs its own test because it compares false with everything and would pass through both
    // limits below. Infinity needs none: it is capped to 1, or to 0 when negative.
    if (!fraction || std::isnan(*fraction)) return 0;
    const double capped = std::min(*fraction, 1.0);
    return capped < 0 ? 0 : capped;
}

ShimmerBand shimmerBand(double barWidth, double time) {
    const double band = 0.42 * barWidth;
    // One sweep takes 1.6 seconds, and fmod folds the running clock into a phase from 0 up to, but
    // not including, 1.
    double phase = std::fmod(time, 1.6) / 1.6;
    // fmod keeps the sign of its first argument, so a clock value before its zero point gives a
    // negative phase; adding 1 keeps the sweep moving the same way.
    if (phase < 0) phase += 1;
    // The band starts wholly left of the bar and leaves wholly on the right, so the wrap is not
    // seen. For a bar of 100 the band is 42 wide: phase 0 gives -42, phase 0.5 gives 29, and the
    // offset nears 100 at the end.
    return {band, (barWidth + band) * phase - band};
}

VolumeSliderGeometry volumeSliderGeometry(double width, double value) {
    VolumeSliderGeometry g;
    // The thumb takes 16 of the width, so its left edge can travel over the rest. The floor of 1
    // keeps the travel positive for very narrow sliders; volumeSliderValueAt divides by the same
    // quantity.
    g.usable = std::max(width - 16, 1.0);
    g.fraction = std::max(std::min(value / 100.0, 1.0), 0.0);
    // min and max let NaN through in this argument order, so it is caught after them and drawn as
    // 0.
    if (std::isnan(g.fraction)) g.fraction = 0;
    // The fill ends under the centre of the thumb, 8 past its left edge. With width 216 and value
    // 25 the travel is 200, thumbX is 50 and fillWidth is 58.
    g.fillWidth = 8 + g.fraction * g.usable;
    g.thumbX = g.fraction * g.usable;
    return g;
}

double volumeSliderValueAt(double x, double width) {
    const double usable = std::max(width - 16, 1.0);
    // The inverse of volumeSliderGeometry: the pointer is taken as the thumb's centre, hence the
    // 8. With width 216, x = 58 gives 50 / 200, which is 25; positions beyond the ends give 0 or
    // 100. A change to the thumb size has to be made in both functions.
    const double clamped = std::clamp(x - 8, 0.0, usable);
    return clamped / usable * 100.0;
}

QString progressAccessibilityValue(double fraction) {
    const long long percent = static_cast<long long>(std::floor(fraction * 100.0));
    return QString::number(percent) + u" percent"_s;
}

QString channelDisplayName(const QString &name) {
    const QString display = app::LogoCache::mcDisplayName(name);
    return display.isEmpty() ? name : display;
}

QVariantMap NowPlayingRules::miniPlayerCentre(bool hasPlayPause, const QVariant &songIsPlaying) const {
    std::optional<bool> playing;
    if (songIsPlaying.isValid() && !songIsPlaying.isNull()) playing = songIsPlaying.toBool();
    const CentreButton button = nowplaying::miniPlayerCentre(hasPlayPause, playing);
    return {{u"symbol"_s, button.symbol}, {u"label"_s, button.label}, {u"action"_s, button.action}};
}

double NowPlayingRules::miniProgressWidth(const QVariant &fraction, double width) const {
    return nowplaying::miniProgressWidth(fractionFrom(fraction), width);
}

double NowPlayingRules::signatureFraction(const QVariant &fraction) const {
    return nowplaying::signatureFraction(fractionFrom(fraction));
}

QVariantMap NowPlayingRules::shimmerBand(double barWidth, double time) const {
    const ShimmerBand band = nowplaying::shimmerBand(barWidth, time);
    return {{u"width"_s, band.width}, {u"offset"_s, band.offset}};
}

QVariantMap NowPlayingRules::volumeSliderGeometry(double width, double value) const {
    const VolumeSliderGeometry g = nowplaying::volumeSliderGeometry(width, value);
    return {{u"usable"_s, g.usable},
            {u"fraction"_s, g.fraction},
            {u"fillWidth"_s, g.fillWidth},
            {u"thumbX"_s, g.thumbX}};
}

QVariantMap NowPlayingRules::barColors(bool paletteIsLight) const {
    if (!paletteIsLight) return {};
    const app::MarlunePalette &dark = app::MarlunePalette::dark();
    return {{u"ink"_s, dark.ink},
            {u"dim"_s, dark.dim},
            {u"faint"_s, dark.faint},
            {u"card"_s, dark.card},
            {u"line"_s, dark.line}};
}

double NowPlayingRules::referenceSeconds() const {
    // Built once and kept. Both ends are in UTC, so the local time zone and daylight saving do not
    // shift the result.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

} // namespace marlune::nowplaying

#include "moc_NowPlayingRules.cpp"
