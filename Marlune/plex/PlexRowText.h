#pragma once
// The texts of a Plex track row.

#include <QString>

#include <cstdint>
#include <optional>

namespace marlune::app {

// Whole seconds (truncated toward zero) as "m:ss"; minutes are not capped (3725 s is "62:05").
QString plexDurationText(double seconds);
// The decimal track number, or an en dash when the track has none.
QString plexTrackNumberText(std::optional<std::int64_t> number);

} // namespace marlune::app
