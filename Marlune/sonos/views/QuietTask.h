// Fire-and-forget work must not throw out of a task nobody awaits.
#pragma once

#include <QCoro/QCoroTask>

namespace marlune::sonos::views {

inline QCoro::Task<> awaitQuietly(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace marlune::sonos::views
