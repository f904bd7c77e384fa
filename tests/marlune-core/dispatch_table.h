#pragma once
// Runs tables of calls through the exported entry point and compares whole answers, byte for byte: key
// order, escaping and error bodies are part of what the application decodes.

#include "tests/marlune-ffi/core_call.h"

#include <gtest/gtest.h>

#include <vector>

namespace marlune::testing {

inline void expect_answers(const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.params);
        EXPECT_EQ(call(c.method, c.params), (CoreAnswer{c.code, c.answer}));
    }
}

} // namespace marlune::testing
