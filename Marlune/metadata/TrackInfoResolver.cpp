#include "Marlune/metadata/TrackInfoResolver.h"

#include "Marlune/model/CoreBridge.h"
#include "Marlune/playback/ErrorLog.h"

#include <QMutex>
#include <QSet>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace TrackInfoResolver {

namespace {

template <class T> void putIf(Json &j, const char *key, const std::optional<T> &value) {
    if (value) j[key] = *value;
}

QMutex loggedMutex;
QSet<QString> &loggedFailures() {
    static QSet<QString> logged;
    return logged;
}

void logFailure(const QString &description) {
    const QString message = u"core dispatch failed: "_s + description;
    {
        QMutexLocker lock(&loggedMutex);
        if (loggedFailures().contains(message)) return;
        loggedFailures().insert(message);
    }
    ErrorLog::shared().log(u"TrackInfoResolver"_s, u"error"_s, message);
}

} // namespace

void to_json(Json &j, const McTrackDTO &v) {
    j = Json::object();
    j["title"] = v.title;
    j["artist"] = v.artist;
    putIf(j, "albumArtUrl", v.albumArtUrl);
}

void to_json(Json &j, const SxmEntryDTO &v) {
    j = Json::object();
    j["title"] = v.title;
    j["artist"] = v.artist;
    putIf(j, "imageUrl", v.imageUrl);
}

void to_json(Json &j, const XmTrackDTO &v) {
    j = Json::object();
    j["title"] = v.title;
    j["artists"] = Json::array();
    for (const QString &artist : v.artists) j["artists"].push_back(artist);
}

void to_json(Json &j, const XmSpotifyDTO &v) {
    j = Json::object();
    putIf(j, "id", v.id);
    putIf(j, "albumImageMedium", v.albumImageMedium);
    putIf(j, "albumImageLarge", v.albumImageLarge);
}

void to_json(Json &j, const XmEntryDTO &v) {
    j = Json::object();
    j["channelId"] = v.channelId;
    j["track"] = v.track;
    putIf(j, "spotify", v.spotify);
}

void to_json(Json &j, const EpgDTO &v) { j = Json{{"title", v.title}}; }

void to_json(Json &j, const ResolveParams &v) {
    j = Json::object();
    putIf(j, "shazamMatch", v.shazamMatch);
    putIf(j, "shazamAgeMs", v.shazamAgeMs);
    putIf(j, "mcTrack", v.mcTrack);
    putIf(j, "sxmEntry", v.sxmEntry);
    putIf(j, "xmEntry", v.xmEntry);
    putIf(j, "epg", v.epg);
}

McTrackDTO makeMcTrackDTO(const MCTrack &track) {
    McTrackDTO dto{track.title, track.artist, std::nullopt};
    if (track.albumArtURL) dto.albumArtUrl = track.albumArtURL->toString(QUrl::FullyEncoded);
    return dto;
}

SxmEntryDTO makeSxmEntryDTO(const SXMNowPlayingEntry &entry) {
    return {entry.title, entry.artist, entry.imageURL};
}

XmEntryDTO makeXmEntryDTO(const XMFeedEntry &entry) {
    XmEntryDTO dto{entry.channelId, {entry.track.title, entry.track.artists}, std::nullopt};
    if (entry.spotify) {
        dto.spotify = XmSpotifyDTO{entry.spotify->id, entry.spotify->albumImageMedium,
                                   entry.spotify->albumImageLarge};
    }
    return dto;
}

ResolveParams makeParams(const Inputs &inputs, const QDateTime &now) {
    ResolveParams params;
    const auto [track, ageMs] = matchForCurrentChannel(inputs.match, inputs.channelId, now);
    if (track && ageMs) {
        params.shazamMatch = makeMcTrackDTO(*track);
        params.shazamAgeMs = *ageMs;
    }
    if (inputs.mcTrack) params.mcTrack = makeMcTrackDTO(*inputs.mcTrack);
    if (inputs.sxmEntry) params.sxmEntry = makeSxmEntryDTO(*inputs.sxmEntry);
    if (inputs.xmEntry) params.xmEntry = makeXmEntryDTO(*inputs.xmEntry);
    return params;
}

std::optional<ResolvedTrack> resolve(const ResolveParams &params) {
    try {
        return CoreBridge::typedCall<std::optional<ResolvedTrack>>("track.resolve", params);
    } catch (const CoreBridge::CoreError &error) {
        logFailure(error.message);
    } catch (const std::exception &error) {
        logFailure(QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

void resetLoggedFailuresForTesting() {
    QMutexLocker lock(&loggedMutex);
    loggedFailures().clear();
}

} // namespace TrackInfoResolver

std::pair<std::optional<MCTrack>, std::optional<std::uint64_t>>
matchForCurrentChannel(const std::optional<TaggedMatch> &match, const std::optional<QString> &channelId,
                       const QDateTime &now) {
    if (!match || !channelId || match->channelId != *channelId) return {std::nullopt, std::nullopt};
    const qint64 ageMs = match->matchedAt.isValid() ? match->matchedAt.msecsTo(now) : 0;
    return {match->track, static_cast<std::uint64_t>(std::max<qint64>(ageMs, 0))};
}

} // namespace marlune::app
