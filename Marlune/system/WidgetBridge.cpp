/*
 * Exchanges small records with the widgets through the app group store. The make functions turn
 * channels and tracks into widget records, and the publish functions write them and request a
 * reload, but only when they differ from what was last published. Play requests go through the
 * same store: setPendingPlay() leaves a channel id with its time, and takePendingPlay() removes
 * both and returns the id only if the time is recent enough.
 */
#include "Marlune/system/WidgetBridge.h"

#include "Marlune/model/LogoCache.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/LoginQuery.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <cmath>

namespace marlune::app {

namespace {

Q_LOGGING_CATEGORY(lcWidgets, "marlune.system.widgets")

// 2001-01-01 00:00:00 UTC in seconds since 1970, the origin of updatedAt.
constexpr double kReferenceEpoch = 978307200;
// The platform's most distant past (1 January of the year 1) from that origin.
constexpr double kDistantPast = -63114076800;

} // namespace

// updatedAt is left out on purpose: a record that differs only in its time is not published again.
bool WidgetNowPlaying::sameContent(const WidgetNowPlaying &other) const {
    return channelId == other.channelId && channelName == other.channelName &&
           channelLogoURL == other.channelLogoURL && songTitle == other.songTitle &&
           songArtist == other.songArtist && artURL == other.artURL && isActive == other.isActive;
}

WidgetNowPlaying WidgetNowPlaying::empty() {
    WidgetNowPlaying record;
    record.updatedAt = kDistantPast;
    return record;
}

double WidgetNowPlaying::referenceSeconds(const QDateTime &moment) {
    // One minute past the origin is 978307260000 ms and gives 60. Fractions of a second are kept.
    return double(moment.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch;
}

void to_json(Json &j, const WidgetNowPlaying &v) {
    j = Json{{"channelId", v.channelId}, {"channelName", v.channelName}, {"channelLogoURL", v.channelLogoURL},
             {"songTitle", v.songTitle}, {"songArtist", v.songArtist},   {"artURL", v.artURL},
             {"isActive", v.isActive},   {"updatedAt", v.updatedAt}};
}

void from_json(const Json &j, WidgetNowPlaying &v) {
    using namespace json;
    expectObject(j, "now playing");
    const auto active = j.find("isActive");
    // The flag must be a real boolean; 1 or "true" makes the decoding fail.
    if (active == j.end() || !active->is_boolean())
        throw DecodingError("member \"isActive\" is not a boolean");
    // All members are read before `v` is assigned, so a throw leaves it as it was.
    v = WidgetNowPlaying{
        requireString(j, "channelId"), requireString(j, "channelName"), requireString(j, "channelLogoURL"),
        requireString(j, "songTitle"), requireString(j, "songArtist"),  requireString(j, "artURL"),
        active->get<bool>(),           requireNumber(j, "updatedAt")};
}

WidgetNowPlaying makeWidgetNowPlaying(const Channel &channel, const std::optional<ResolvedTrack> &track,
                                      const QDateTime &now) {
    WidgetNowPlaying record;
    record.channelId = channel.id;
    if (channel.id.startsWith(u"mrl-")) {
        record.channelName = QStringLiteral("Marlune Server");
    } else {
        const QString display = LogoCache::mcDisplayName(channel.name);
        // A channel without a display name keeps its own name, so the widget does not show a blank
        // for it.
        record.channelName = display.isEmpty() ? channel.name : display;
    }
    // The widget file keeps no login: a library song's addresses are stored without it.
    record.channelLogoURL = storedChannel(channel).logo;
    if (track) {
        record.songTitle = track->title;
        record.songArtist = track->artist;
        record.artURL = track->artURL.value_or(QString());
        if (channel.id.startsWith(u"mrl-")) record.artURL = withoutLoginItems(record.artURL);
    }
    record.isActive = true;
    record.updatedAt = WidgetNowPlaying::referenceSeconds(now);
    return record;
}

QList<WidgetFavorite>
makeWidgetFavorites(const QList<Channel> &favoriteChannels,
                    const std::function<std::optional<SXMNowPlayingEntry>(const Channel &)> &lookaround) {
    // A web address some providers append to the name ("Jazz FM - www.jazz.example").
    static const QRegularExpression trailingAddress(QStringLiteral("\\s*[-|•– - ]\\s*(https?://|www\\.).*$"),
                                                    QRegularExpression::CaseInsensitiveOption |
                                                        QRegularExpression::UseUnicodePropertiesOption);
    QList<WidgetFavorite> out;
    for (const Channel &channel : favoriteChannels) {
        // The given order decides which favourites are kept: the first kMaxFavorites.
        if (out.size() == WidgetBridge::kMaxFavorites) break;
        QString name = LogoCache::mcDisplayName(channel.name);
        if (name.isEmpty()) name = QString(channel.name).remove(trailingAddress).trimmed();
        // `lookaround` may be empty; then the logo is chosen without a show name or show image.
        const auto entry = lookaround ? lookaround(channel) : std::nullopt;
        out.append(
            WidgetFavorite{channel.id, name,
                           LogoCache::bestLogoUrl(channel.name, storedChannel(channel).logo,
                                                  entry ? entry->showName.value_or(QString()) : QString(),
                                                  entry ? entry->imageURL.value_or(QString()) : QString())});
    }
    return out;
}

WidgetBridge::WidgetBridge(KeyValueFile &appGroup, Clock &clock, QObject *parent)
    : QObject(parent), appGroup_(appGroup), clock_(clock) {}

WidgetBridge::WidgetBridge(KeyValueFile &appGroup, QObject *parent)
    : WidgetBridge(appGroup, Clock::system(), parent) {}

void WidgetBridge::writeWidgetNowPlaying(const WidgetNowPlaying &record) {
    appGroup_.setData(QLatin1String(kNowPlayingKey), encode(record));
}

void WidgetBridge::writeWidgetFavorites(const QList<WidgetFavorite> &favorites) {
    // Starts as an array so that an empty list is stored as [] and not as null.
    Json list = Json::array();
    for (const WidgetFavorite &favorite : favorites)
        list.push_back(favorite);
    appGroup_.setData(QLatin1String(kFavoritesKey), json::dump(list));
}

// The id leaves the store before its age is known, so a request that is dropped as too old cannot
// come back at the next call.
std::optional<QString> WidgetBridge::takePendingPlay() {
    // Taken under the store's lock: an id another process stores meanwhile is never lost.
    const auto taken = appGroup_.takeValue(QLatin1String(kPendingPlayKey), [](const Json &value) {
        return value.is_string() && !value.get_ref<const std::string &>().empty();
    });
    if (!taken) return std::nullopt;
    const QString channelId = taken->get<QString>();
    // Its time goes with it; a time another request wrote meanwhile stays for that one.
    const auto time = appGroup_.takeValue(QLatin1String(kPendingPlayTimeKey), [&](const Json &value) {
        // value() throws on anything but an object, so the type is tested first.
        return value.is_object() && value.value("channelId", Json()) == Json(channelId);
    });
    const Json requestedAt = time ? time->value("requestedAt", Json()) : Json();
    const double age = requestedAt.is_number()
                           ? WidgetNowPlaying::referenceSeconds(clock_.now()) - requestedAt.get<double>()
                           : NAN;
    // Written as a negation because every comparison with NaN is false, so a request without a
    // time is dropped too. The absolute value covers a clock that was set back: an age of -3600 s
    // counts as 3600 s.
    if (!(std::abs(age) <= double(kPendingPlayLifetime.count()))) {
        qCInfo(lcWidgets).noquote() << "a play request"
                                    << (std::isnan(age) ? QStringLiteral("without a time")
                                                        : QStringLiteral("made %1 s ago").arg(qRound64(age)))
                                    << "is dropped";
        return std::nullopt;
    }
    return channelId;
}

void WidgetBridge::setPendingPlay(const QString &channelId) {
    // The time first: a taker that finds the id finds its time.
    appGroup_.setValue(
        QLatin1String(kPendingPlayTimeKey),
        Json{{"channelId", channelId}, {"requestedAt", WidgetNowPlaying::referenceSeconds(clock_.now())}});
    // A taker that comes between the two writes may still find an older id. If that is for another
    // channel, the new time does not match it and stays in the store for the id written here.
    appGroup_.setValue(QLatin1String(kPendingPlayKey), channelId);
}

void WidgetBridge::clearWidgetNowPlaying() {
    // Without an active record published by this object there is nothing to remove and no reload
    // is requested. A record left by an earlier run is the task of clearStaleNowPlaying().
    if (!lastNowPlaying_.isActive) return;
    lastNowPlaying_ = WidgetNowPlaying::empty();
    appGroup_.remove(QLatin1String(kNowPlayingKey));
    Q_EMIT timelinesReloadRequested(QLatin1String(kNowPlayingKind));
}

// Looks at the store itself, because lastNowPlaying_ knows only what this object published. A
// stored record that is unreadable or inactive stays where it is.
void WidgetBridge::clearStaleNowPlaying() {
    const auto stored = appGroup_.data(QLatin1String(kNowPlayingKey));
    if (!stored) return;
    const auto record = decode<WidgetNowPlaying>(*stored);
    if (!record || !record->isActive) return;
    appGroup_.remove(QLatin1String(kNowPlayingKey));
    Q_EMIT timelinesReloadRequested(QLatin1String(kNowPlayingKind));
}

void WidgetBridge::publishNowPlaying(const std::optional<WidgetNowPlaying> &record) {
    if (!record) {
        clearWidgetNowPlaying();
        return;
    }
    // After a clear lastNowPlaying_ is inactive, so the same song starting again counts as a
    // change and is written.
    if (record->sameContent(lastNowPlaying_)) return;
    lastNowPlaying_ = *record;
    writeWidgetNowPlaying(*record);
    Q_EMIT timelinesReloadRequested(QLatin1String(kNowPlayingKind));
}

void WidgetBridge::publishFavorites(const QList<WidgetFavorite> &favorites) {
    // Cut before the comparison, so a change beyond the first kMaxFavorites causes neither a write
    // nor a reload. A new order among those shown does cause both.
    const QList<WidgetFavorite> shown = favorites.mid(0, kMaxFavorites);
    if (shown == lastFavorites_) return;
    lastFavorites_ = shown;
    writeWidgetFavorites(shown);
    Q_EMIT timelinesReloadRequested(QLatin1String(kFavoritesKind));
}

} // namespace marlune::app

#include "moc_WidgetBridge.cpp"
