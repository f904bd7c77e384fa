#pragma once
// How a request to the personal media server fails, and the one-line texts shown for it.
//   Request   - the server or the client refused it: "No server configured", "Bad request",
//               "HTTP 401", or the server's own error message;
//   Transport - no HTTP answer (refused, DNS, TLS, timeout ...), the HttpError kept;
//   Decoding  - the body is not a reply this client can read;
//   Cancelled - the caller cancelled it; never shown.
// MrlResult<T> holds either the value or an MrlError, so failures never reach views as exceptions.

#include "Marlune/platform/HttpClient.h"

#include <QString>

#include <variant>

namespace marlune::app {

struct MrlError {
    enum class Kind { Request, Transport, Decoding, Cancelled };
    Kind kind = Kind::Request;
    QString message;     // Request
    HttpError transport; // Transport

    static MrlError request(QString message) { return {Kind::Request, std::move(message), {}}; }
    static MrlError decoding() { return {Kind::Decoding, {}, {}}; }
    static MrlError cancelled() { return {Kind::Cancelled, {}, HttpError::cancelled()}; }
    // A Cancelled HttpError stays a cancellation; any other is a transport failure.
    static MrlError fromHttp(HttpError error);
    bool isCancelled() const { return kind == Kind::Cancelled; }
};

template <class T> class MrlResult {
public:
    MrlResult() : value_(MrlError{}) {} // a failure; what QCoro needs to wait for one
    MrlResult(T value) : value_(std::move(value)) {}
    MrlResult(MrlError error) : value_(std::move(error)) {}
    explicit operator bool() const { return std::holds_alternative<T>(value_); }
    const T &value() const & { return std::get<T>(value_); }
    T &value() & { return std::get<T>(value_); }
    T &&value() && { return std::get<T>(std::move(value_)); }
    const T *operator->() const { return &value(); }
    const T &operator*() const & { return value(); }
    const MrlError &error() const { return std::get<MrlError>(value_); }

private:
    std::variant<T, MrlError> value_;
};

// A server's own failure message as it may be shown: at most kMaxServerMessage characters, the
// cut marked with an ellipsis (a server can send a whole page as its message).
inline constexpr qsizetype kMaxServerMessage = 300;
QString shownServerMessage(const QString &message);

// The text of a failed library load or search: a request failure's message, "The server sent an
// answer this app can't read" for an unreadable reply, else serverErrorMessage().
QString serverErrorText(const MrlError &error);
// The text of a transport failure (certificate, offline, unknown host, refused, timed out, or the
// failure's own short description). Never holds the address.
QString serverErrorMessage(const HttpError &error);

} // namespace marlune::app
