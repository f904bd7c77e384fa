#pragma once
// An awaitable sleep on a Clock that a CancelToken ends at once, so that a loop owned by an object
// ends with it instead of sleeping on. After the await, check the token before touching anything
// the token's owner owns: a cancel resumes the loop from inside the owner's teardown.
//
//   while (!stop.isCancelled()) {
//       ...
//       co_await StoppableSleep(clock, 30s, stop);
//   }

#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"

#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

namespace marlune::app {

class StoppableSleep {
public:
    StoppableSleep(Clock &clock, std::chrono::milliseconds duration, CancelToken stop)
        : state_(std::make_shared<State>(clock, duration, std::move(stop))) {}

    bool await_ready() const noexcept { return state_->stop.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle) {
        State *state = state_.get();
        state->timer = state->clock.schedule(state->duration, ClockTimer::Once, [state, handle] {
            state->stop.unsubscribe(std::exchange(state->subscription, -1));
            handle.resume();
        });
        state->subscription = state->stop.subscribe([state, handle] {
            state->subscription = -1;
            state->timer->stop();
            handle.resume();
        });
    }
    void await_resume() const noexcept {}

private:
    // Shared, because the compiler may copy the awaiter on its way to await_suspend.
    struct State {
        State(Clock &c, std::chrono::milliseconds d, CancelToken s)
            : clock(c), duration(d), stop(std::move(s)) {}
        ~State() {
            if (subscription >= 0) stop.unsubscribe(subscription);
        }
        Clock &clock;
        std::chrono::milliseconds duration;
        CancelToken stop;
        std::unique_ptr<ClockTimer> timer;
        int subscription = -1;
    };
    std::shared_ptr<State> state_;
};

} // namespace marlune::app
