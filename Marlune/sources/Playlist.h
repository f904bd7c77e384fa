#pragma once
// M3U playlists: the one download and parser of the app, used by the provider channel store for
// playlist sources, by the custom playlists and by the connection tests.

#include "Marlune/model/Records.h"
#include "Marlune/sources/SourceResult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <chrono>

namespace marlune::app {

class HttpClient;

struct ExtinfFields {
    QString name;
    QString logo;  // tvg-logo="..."
    QString group; // group-title="..."
};

namespace playlist {
inline constexpr auto kUserAgent = "VLC/3.0.20 LibVLC/3.0.20";
inline constexpr std::chrono::milliseconds kTimeout{30000};
} // namespace playlist

// Downloads a playlist (a file URL is read from disk): any status below 400 is accepted; 400 and above fail with
// APIError::httpError and the first 200 bytes of the body, untrimmed. Transport failures pass
// through unchanged. Decoding and parsing large bodies run off the calling thread.
QCoro::Task<SourceResult<QString>> fetchPlaylistText(HttpClient &http, QString url);

// Drops a UTF-8 byte-order mark, then reads UTF-8, or Latin-1 when the bytes are not valid UTF-8.
QString decodePlaylistText(const QByteArray &bytes);

// One channel per "#EXTINF:" line that has a URL line after it, in playlist order; ids are "m3u-"
// and the stable hash of the URL. Never fails.
QList<Channel> parseM3U(QStringView text);

// parseM3U on a worker thread for large texts, so the event loop keeps running meanwhile.
QCoro::Task<QList<Channel>> parseM3UOffThread(QString text);

// The name after the first comma outside double quotes (the last comma when the quotes do not
// pair up), and tvg-logo and group-title in double quotes before it; "" for what is missing.
ExtinfFields parseExtinf(QStringView line);

// 32-bit FNV-1a of the UTF-8 bytes as 8 lower-case hex digits; the core's "channel.stableHash".
QString stableHash(QStringView text);

// The same hash computed here, without the core.
QString localStableHash(QStringView text);

} // namespace marlune::app
