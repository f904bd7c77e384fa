#pragma once
// An HttpClient for tests whose requests wait until the test answers them, so a test can finish a
// newer load before an older one, or leave one hanging. Nothing touches the network.
//
//   FakeHttpClient http;
//   store.reload();                                   // store awaits http.get(...)
//   ASSERT_EQ(http.pendingCount(), 1);
//   EXPECT_EQ(http.pending(0).url.path(), u"/player_api.php");
//   http.respond(0, HttpResponse{200, {}, body});     // the store resumes here, synchronously
//   http.respond(0, HttpError::cancelled());
// A request whose CancelToken is cancelled (or abortAll()) ends with Kind::Cancelled by itself.
// Main thread only.

#include "Marlune/platform/HttpClient.h"

#include <coroutine>
#include <memory>

namespace marlune::app {

class FakeHttpClient : public HttpClient {
    Q_OBJECT
public:
    explicit FakeHttpClient(QObject *parent = nullptr);
    ~FakeHttpClient() override;

    QCoro::Task<HttpResult> send(HttpRequest request, CancelToken cancel = {}) override;
    void abortAll() override;

    int pendingCount() const { return int(pending_.size()); }
    const HttpRequest &pending(int index) const;
    // Completes the index-th waiting request (oldest first) with `result`.
    void respond(int index, HttpResult result);
    // Every request sent so far, answered or not, in order.
    const QList<HttpRequest> &sent() const { return sent_; }

private:
    struct Waiter;
    struct Awaiter;
    static void finish(Waiter &waiter, HttpResult result);
    QList<std::shared_ptr<Waiter>> pending_;
    QList<HttpRequest> sent_;
};

} // namespace marlune::app
