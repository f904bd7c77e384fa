#pragma once
// What a source request answers: its value, or a failure that is either an APIError it raised or
// the HTTP client's transport failure passed through unchanged (so callers can tell "can't reach
// the provider" and cancellation from a provider's bad answer).

#include "Marlune/model/APIError.h"
#include "Marlune/platform/HttpClient.h"

#include <QString>

#include <chrono>
#include <utility>
#include <variant>

namespace marlune::app {

class SourceFailure {
public:
    SourceFailure(APIError error) : error_(std::move(error)) {}
    // `timeout`: how long the request waited for an answer, which a timed-out failure says.
    SourceFailure(HttpError error, std::chrono::milliseconds timeout = {})
        : error_(std::move(error)), timeout_(timeout) {}

    const APIError *apiError() const { return std::get_if<APIError>(&error_); }
    const HttpError *transportError() const { return std::get_if<HttpError>(&error_); }
    bool isCancelled() const {
        const HttpError *e = transportError();
        return e && e->kind == HttpError::Kind::Cancelled;
    }
    // The technical text for the error log; never holds a URL.
    QString description() const {
        if (const APIError *e = apiError()) return e->errorDescription();
        return std::get<HttpError>(error_).message();
    }
    bool timedOut() const {
        const HttpError *e = transportError();
        return e && e->kind == HttpError::Kind::Transport && e->timedOut;
    }
    std::chrono::milliseconds timeout() const { return timeout_; }
    // The two-line text for the user.
    QString userMessage(APIError::Place place = APIError::Place::window) const {
        if (const APIError *e = apiError()) return e->userMessage(place);
        if (timedOut() && timeout_.count() > 0) return APIError::noAnswerMessage(timeout_);
        return APIError::userMessage(std::get<HttpError>(error_), place);
    }
    // A transport failure wrapped as APIError::networkError; an APIError unchanged.
    APIError asAPIError() const {
        if (const APIError *e = apiError()) return *e;
        return APIError::networkError(description());
    }

private:
    std::variant<APIError, HttpError> error_;
    std::chrono::milliseconds timeout_{};
};

template <class T> class SourceResult {
public:
    SourceResult(T value) : value_(std::move(value)) {}
    SourceResult(SourceFailure failure) : value_(std::move(failure)) {}
    SourceResult(APIError error) : value_(SourceFailure(std::move(error))) {}
    SourceResult(HttpError error) : value_(SourceFailure(std::move(error))) {}

    explicit operator bool() const { return std::holds_alternative<T>(value_); }
    const T &value() const { return std::get<T>(value_); }
    T &value() { return std::get<T>(value_); }
    const T &operator*() const { return value(); }
    T &operator*() { return value(); }
    const T *operator->() const { return &value(); }
    const SourceFailure &failure() const { return std::get<SourceFailure>(value_); }

private:
    std::variant<T, SourceFailure> value_;
};

} // namespace marlune::app
