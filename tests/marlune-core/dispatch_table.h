#pragma once
// Runs tables of calls through the exported entry point and compares whole answers, byte for byte: key
// order, escaping and error bodies are part of what the application decodes.

#include "marlune-core/json.h"
#include "tests/marlune-ffi/core_call.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlune::testing {

inline void expect_answers(const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.params);
        EXPECT_EQ(call(c.method, c.params), (CoreAnswer{c.code, c.answer}));
    }
}

// A text as a JSON string, for tables that list rule inputs and outputs as plain values.
inline std::string json_text(std::string_view text) {
    std::string out;
    json::Writer::append_string(out, text);
    return out;
}

// An absent text as JSON null.
inline std::string json_text_or_null(const std::optional<std::string> &text) {
    return text ? json_text(std::string_view(*text)) : "null";
}

inline std::string json_list(const std::vector<std::string> &texts) {
    std::string out = "[";
    for (const auto &t : texts) {
        if (out.size() > 1) out += ',';
        out += json_text(std::string_view(t));
    }
    return out + "]";
}

} // namespace marlune::testing
