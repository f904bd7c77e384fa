#include "Marlune/platform/FakeHttpClient.h"

namespace marlune::app {

struct FakeHttpClient::Waiter {
    HttpRequest request;
    std::coroutine_handle<> handle;
    HttpResult result;
    bool done = false;
};

// Holds a plain pointer: the sending coroutine keeps the waiter alive, and GCC may destroy a
// temporary in a co_await expression twice, which would drop a shared_ptr reference too many.
struct FakeHttpClient::Awaiter {
    Waiter *waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> handle) { waiter->handle = handle; }
    HttpResult await_resume() { return std::move(waiter->result); }
};

FakeHttpClient::FakeHttpClient(QObject *parent) : HttpClient(nullptr, parent) {}

FakeHttpClient::~FakeHttpClient() = default;

const HttpRequest &FakeHttpClient::pending(int index) const {
    return pending_.at(index)->request;
}

void FakeHttpClient::respond(int index, HttpResult result) {
    finish(*pending_.takeAt(index), std::move(result));
}

void FakeHttpClient::finish(Waiter &waiter, HttpResult result) {
    waiter.result = std::move(result);
    waiter.done = true;
    if (waiter.handle) waiter.handle.resume();
}

void FakeHttpClient::abortAll() {
    // Only the requests in flight now: one sent again by a caller that just saw its cancellation
    // stays pending.
    const auto inFlight = std::exchange(pending_, {});
    for (const auto &waiter : inFlight)
        if (!waiter->done) finish(*waiter, HttpError::cancelled());
}

QCoro::Task<HttpResult> FakeHttpClient::send(HttpRequest request, CancelToken cancel) {
    sent_.append(request);
    if (cancel.isCancelled()) co_return HttpError::cancelled();
    auto waiter = std::make_shared<Waiter>();
    waiter->request = std::move(request);
    pending_.append(waiter);
    const std::weak_ptr<Waiter> weak = waiter;
    const int subscription = cancel.subscribe([this, weak] {
        const auto w = weak.lock();
        if (!w || w->done) return;
        const auto index = pending_.indexOf(w);
        if (index >= 0) respond(int(index), HttpError::cancelled());
    });
    HttpResult result = co_await Awaiter{waiter.get()};
    cancel.unsubscribe(subscription);
    co_return result;
}

} // namespace marlune::app

#include "moc_FakeHttpClient.cpp"
