#pragma once
// Nesting depth of JSON text, checked before parsing: copying, comparing or writing an nlohmann::json
// value recurses once per level, so text nested many thousands deep would overflow the stack.

#include <QByteArrayView>

namespace marlune::app::json {

// The deepest nesting of arrays and objects read from outside (replies and the app's own files).
inline constexpr int kMaxNesting = 64;
// Whether JSON text nests arrays and objects deeper than `limit`; brackets inside strings do not
// count. One pass, no recursion; exact for any text a JSON parser accepts.
bool nestsDeeperThan(QByteArrayView text, int limit = kMaxNesting);

} // namespace marlune::app::json
