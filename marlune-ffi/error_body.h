#pragma once
// The core's error record and the answer of one method call.

#include <cstdint>
#include <string>
#include <string_view>

namespace marlune::ffi {

inline constexpr std::int32_t kInvalidParams = -32001;
inline constexpr std::int32_t kMethodNotFound = -32601;
inline constexpr std::int32_t kPanic = -32063;

struct ErrorBody {
    std::string message;
    std::int32_t code = 0;
    std::string variant;

    static ErrorBody invalid_params(std::string message) {
        return {std::move(message), kInvalidParams, "InvalidParams"};
    }
    static ErrorBody method_not_found(std::string message) {
        return {std::move(message), kMethodNotFound, "MethodNotFound"};
    }
    static ErrorBody panic(std::string message) { return {std::move(message), kPanic, "Panic"}; }

    // Members in the order message, code, variant (not sorted like results).
    std::string to_json() const;
};

// A method's outcome: code 0 with the result's JSON text, or an error code with an error body's text.
struct Answer {
    std::int32_t code = 0;
    std::string text;

    static Answer ok(std::string json) { return {0, std::move(json)}; }
    static Answer error(const ErrorBody &body) { return {body.code, body.to_json()}; }
};

} // namespace marlune::ffi
