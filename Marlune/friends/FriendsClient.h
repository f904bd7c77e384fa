#pragma once
// Requests to the friends endpoints of the service API. Paths are appended to the configured
// apiBaseURL as path components; every request carries the service key ("X-API-Key") and a 60 s
// time-out; a request with a body says "Content-Type: application/json". Any HTTP answer counts as
// an answer: its body alone decides whether the reply decodes. Main thread only.
//
//   FriendsClient client(http, config);
//   auto reply = co_await client.post<friends::NewCodeReply>(u"/friends/rotate-code"_s, body);
//   if (!reply) log(reply.failure().description());

#include "Marlune/friends/FriendsAPI.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace marlune::app {

class FriendsClient {
public:
    static constexpr std::chrono::milliseconds kRequestTimeout{60000};

    FriendsClient(HttpClient &http, const RuntimeConfig &config) : http_(http), config_(config) {}

    // The base URL with `path` appended (its "/" at either end dropped, inner "/" separating
    // components; it must already be percent-encoded), and "device_id" as the only query item when
    // given. None when the configured base is missing or not an http(s) URL.
    std::optional<QUrl> endpoint(const QString &path, const std::optional<QString> &deviceIdQuery = {}) const;
    // The request of the event stream: "friends/events" with the device id, "Accept:
    // text/event-stream" and the service key. None when there is no usable base.
    std::optional<HttpRequest> eventStreamRequest(const QString &deviceId) const;

    template <class Reply> QCoro::Task<friends::Result<Reply>> post(QString path, Json body) {
        co_return decoded<Reply>(co_await send(QByteArray("POST"), endpoint(path), std::move(body)));
    }
    template <class Reply> QCoro::Task<friends::Result<Reply>> patch(QString path, Json body) {
        co_return decoded<Reply>(co_await send(QByteArray("PATCH"), endpoint(path), std::move(body)));
    }
    // GET `path` with "device_id" as its query; no body, no "Content-Type".
    template <class Reply> QCoro::Task<friends::Result<Reply>> query(QString path, QString deviceId) {
        co_return decoded<Reply>(co_await send(QByteArray("GET"), endpoint(path, deviceId), std::nullopt));
    }
    // DELETE "friends/follow/<code>" with a JSON body naming this device. The answer's body is not
    // read: any HTTP answer is success.
    QCoro::Task<std::optional<friends::Failure>> unfollow(QString shareCode, QString deviceId);

private:
    // Sends and answers the body. Touches nothing of the client after its first suspension, so the
    // owner may go away while a request is in flight.
    QCoro::Task<friends::Result<QByteArray>> send(QByteArray method, std::optional<QUrl> url,
                                                  std::optional<Json> body);
    template <class Reply> static friends::Result<Reply> decoded(const friends::Result<QByteArray> &body) {
        if (!body) return body.failure();
        return friends::decodeReply<Reply>(*body);
    }

    HttpClient &http_;
    const RuntimeConfig &config_;
};

} // namespace marlune::app
