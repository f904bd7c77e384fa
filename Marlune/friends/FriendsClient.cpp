/*
 * Builds the URLs and requests of the friends service and sends them. endpoint() turns a path into
 * a full URL or nothing, and send() reports that nothing as NotConfigured, so callers pass its
 * result on unchecked. The event stream request is only built here, not sent. Both kinds of
 * request get their key from authorizeAPIRequest().
 */
#include "Marlune/friends/FriendsClient.h"

#include "Marlune/model/ServiceAuth.h"

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

// endpoint() supplies the one joining slash, so "/friends/rotate-code" must arrive as
// "friends/rotate-code".
QString trimmedSlashes(QString path) {
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

std::optional<QUrl> FriendsClient::endpoint(const QString &path,
                                            const std::optional<QString> &deviceIdQuery) const {
    QUrl url(config_.apiBaseURL(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host is tested separately because a URL such as "http:/x" has an accepted scheme but no
    // host.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    // Taken in encoded form so that escapes in the base survive being set again. Bases ending in
    // "/v1" and "/v1/" both lead to "/v1/friends/events".
    QString joined = url.path(QUrl::FullyEncoded);
    if (!joined.endsWith(u'/')) joined += u'/';
    url.setPath(joined + trimmedSlashes(path), QUrl::StrictMode);
    // A device id is a query value: "&" or "#" in it cannot add or end anything.
    if (deviceIdQuery) url.setQuery(u"device_id="_s + percentEncoded(*deviceIdQuery), QUrl::StrictMode);
    // Strict mode makes the URL invalid when the path or query is malformed; this catches it.
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<HttpRequest> FriendsClient::eventStreamRequest(const QString &deviceId) const {
    const std::optional<QUrl> url = endpoint(u"friends/events"_s, deviceId);
    if (!url) return std::nullopt;
    HttpRequest request{*url};
    request.timeout = kRequestTimeout;
    request.setHeader("Accept", "text/event-stream");
    authorizeAPIRequest(request, config_);
    return request;
}

// The result is inverted compared with the other calls: an empty optional means success, a value
// is the failure.
QCoro::Task<std::optional<friends::Failure>> FriendsClient::unfollow(QString shareCode, QString deviceId) {
    // The code names one path segment: a "/" or "?" in it stays part of the code.
    std::optional<QUrl> url = endpoint(u"friends/follow/"_s + percentEncoded(shareCode));
    const friends::Result<QByteArray> answer =
        co_await send(QByteArray("DELETE"), std::move(url), friends::deviceRequest(deviceId));
    if (!answer) co_return answer.failure();
    co_return std::nullopt;
}

QCoro::Task<friends::Result<QByteArray>> FriendsClient::send(QByteArray method, std::optional<QUrl> url,
                                                             std::optional<Json> body) {
    if (!url) co_return friends::Failure::notConfigured();
    HttpRequest request{*url};
    request.method = method;
    request.timeout = kRequestTimeout;
    // Lets the body of an error status reach the decoder instead of ending as a transport failure.
    request.acceptAnyStatus = true;
    if (body) {
        try {
            // dump() throws on strings that are not valid UTF-8.
            request.body = QByteArray::fromStdString(body->dump());
        } catch (const Json::exception &) {
            co_return friends::Failure::unencodable();
        }
        request.setHeader("Content-Type", "application/json");
    }
    // Reads config_, a member, so it has to come before the co_await.
    authorizeAPIRequest(request, config_);
    HttpClient &http = http_;
    const HttpResult result = co_await http.send(std::move(request));
    if (!result) co_return friends::Failure::transport(result.error());
    co_return result->body;
}

} // namespace marlune::app
