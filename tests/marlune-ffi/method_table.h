#pragma once
// Table-driven calls through the entry point, and the small fixtures the method tests read.

#include "core_call.h"
#include "marlune-core/json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace marlune::testing {

inline void run_table(const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.params);
        EXPECT_EQ(call(c.method, c.params), (CoreAnswer{c.code, c.answer}));
    }
}

// A text as a JSON string literal.
inline std::string json_text(std::string_view text) {
    std::string out;
    json::Writer::append_string(out, text);
    return out;
}

inline std::string fixture(const std::string &relative_path) {
    std::ifstream in(std::string(MARLUNE_FIXTURES_DIR) + "/" + relative_path, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative_path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace marlune::testing
