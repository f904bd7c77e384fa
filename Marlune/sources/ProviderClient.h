#pragma once
// The provider's player API (player_api.php): one GET per question, the login in the query, a
// fixed browser User-Agent, only status 200 accepted, and the JSON reply decoded into the
// provider's records. Transport failures pass through; every other failure is an APIError.

#include "Marlune/model/AppSettings.h"
#include "Marlune/model/Records.h"
#include "Marlune/sources/SourceResult.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <vector>

namespace marlune::app {

class HttpClient;

namespace provider {
inline constexpr auto kUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.0 Mobile/15E148 Safari/604.1";
inline constexpr std::chrono::milliseconds kTimeout{15000};

inline constexpr auto kLiveCategories = "get_live_categories";
inline constexpr auto kLiveStreams = "get_live_streams";
inline constexpr auto kShortEPG = "get_short_epg";
} // namespace provider

// The server URL with every "/" removed from both ends (white space is kept).
QString trimSlashes(const QString &serverUrl);

// base + "/player_api.php?username=..&password=..&action=.." + ("&" + extra). The login is
// percent-encoded (only RFC 3986 unreserved characters stay), so "&", "=", "+" and "?" in a
// password cannot change the query. Invalid (no scheme or host): an empty QUrl.
QUrl playerApiURL(const QString &action, const QString &extra, const AppSettings &settings);

// base + "/live/" + user + "/" + password + "/" + id + ".m3u8", the login percent-encoded as a
// path segment.
QString providerStreamURL(const QString &base, const QString &username, const QString &password,
                          qint64 streamId);

// The body of a 200 answer, or the failure (invalid URL, transport, HTTP status with the trimmed
// 200-byte snippet).
QCoro::Task<SourceResult<QByteArray>> playerApiBody(HttpClient &http, QString action, QString extra,
                                                    AppSettings settings);

// The first 200 bytes of a body as UTF-8 ("" when the cut is not valid UTF-8), trimmed.
QString providerSnippet(const QByteArray &body);

// Decodes a reply record; on failure APIError::decodingError with the snippet, or with the
// decoder's own description when the snippet is empty.
template <class T> SourceResult<T> decodeProviderReply(const QByteArray &body) {
    QString decoderMessage;
    try {
        return json::parseOrThrow(body).template get<T>();
    } catch (const std::exception &e) {
        decoderMessage = QString::fromUtf8(e.what());
    }
    const QString snippet = providerSnippet(body);
    return APIError::decodingError(snippet.isEmpty() ? decoderMessage : snippet);
}

// One request of the player API decoded as T (std::vector<LiveCategory>, std::vector<LiveStream>,
// EPGListingsResponse).
template <class T>
QCoro::Task<SourceResult<T>> playerApiRequest(HttpClient &http, QString action, QString extra,
                                              AppSettings settings) {
    const SourceResult<QByteArray> body =
        co_await playerApiBody(http, std::move(action), std::move(extra), std::move(settings));
    if (!body) co_return body.failure();
    co_return decodeProviderReply<T>(*body);
}

} // namespace marlune::app
