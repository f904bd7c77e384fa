/*
 * Scans JSON text byte by byte, tracking strings and open brackets, and stops at the first bracket
 * past the limit.
 */
#include "Marlune/platform/JsonDepth.h"

namespace marlune::app::json {

bool nestsDeeperThan(QByteArrayView text, int limit) {
    int depth = 0;
    bool inString = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With limit 2, "[[" reaches depth 2 and passes; a third "[" returns true.
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace marlune::app::json
