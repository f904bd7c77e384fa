#pragma once
// Table calls through the entry point, and the small recorded bodies the method tests read.

#include "tests/marlune-core/dispatch_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace marlune::testing {

inline std::string fixture(const std::string &relative_path) {
    std::ifstream in(std::string(MARLUNE_FIXTURES_DIR) + "/" + relative_path, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative_path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace marlune::testing
