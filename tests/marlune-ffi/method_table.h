#pragma once
// Table calls through the entry point, and the small recorded bodies the method tests read.

#include "tests/marlune-core/dispatch_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace marlune::testing {

// JSON values, already written, as one array.
inline std::string json_array(const std::vector<std::string> &values) {
    std::string out = "[";
    for (const auto &v : values) {
        if (out.size() > 1) out += ',';
        out += v;
    }
    return out + "]";
}

inline std::string fixture(const std::string &relative_path) {
    // Appended rather than joined with +: GCC 12 at -O1 reads the temporaries' + as an overlapping copy.
    std::string path = MARLUNE_FIXTURES_DIR "/";
    path += relative_path;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative_path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace marlune::testing
