#pragma once
// Calls the core through its exported C entry point, as the application does.

#include "marlune.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace marlune::testing {

struct CoreAnswer {
    std::int32_t code = 0;
    std::string text;
    bool operator==(const CoreAnswer &) const = default;
    friend std::ostream &operator<<(std::ostream &os, const CoreAnswer &a) {
        return os << "{code " << a.code << ", " << a.text << "}";
    }
};

// params nullopt passes a null pointer.
inline CoreAnswer call(const char *method, const std::optional<std::string> &params) {
    std::int32_t code = 12345;
    char *answer = marlune_dispatch(method, params ? params->c_str() : nullptr, &code);
    CoreAnswer out{code, answer ? answer : "<null answer>"};
    marlune_free_string(answer);
    return out;
}

// One row of a table test: method, params text, expected code and exact answer text.
struct Case {
    const char *method;
    std::string params;
    std::int32_t code;
    std::string answer;
};

inline std::string invalid_params(const std::string &message) {
    return R"({"message":")" + message + R"(","code":-32001,"variant":"InvalidParams"})";
}
inline std::string shape_error(const std::string &detail) {
    return invalid_params("params are not the expected shape: " + detail);
}

} // namespace marlune::testing
