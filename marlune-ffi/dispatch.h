#pragma once

#include "marlune-core/json.h"
#include "marlune-ffi/error_body.h"

#include <optional>
#include <string>
#include <string_view>

namespace marlune::ffi {

inline constexpr std::string_view kPanicMessage = "the core panicked \u2014 this is a bug in marlune-core";

// Runs f and turns any exception it throws into the panic answer, so no fault crosses the C boundary.
template <class F> Answer capture_faults(F &&f) noexcept {
    try {
        return f();
    } catch (...) {
        try {
            return Answer::error(ErrorBody::panic(std::string(kPanicMessage)));
        } catch (...) {
            return Answer{kPanic, {}}; // not even the body could be made: the fixed fallback text is used
        }
    }
}

// The one-pass route for the common, plain params of the per-row methods; nullopt when the method has
// none or the text is not of that plain form (the full route then decides).
std::optional<Answer> dispatch_fast(std::string_view method, std::string_view params_text);

// Routes one call by its exact method name. May throw; the entry point turns that into a panic body.
Answer dispatch(std::string_view method, json::Value params);

} // namespace marlune::ffi
