/*
 * Formats a track's duration and number as the texts of its row.
 */
#include "Marlune/plex/PlexRowText.h"

#include <cmath>

namespace marlune::app {

QString plexDurationText(double seconds) {
    const auto whole = static_cast<std::int64_t>(std::trunc(seconds));
    const std::int64_t minutes = whole / 60;
    const std::int64_t rest = std::abs(whole % 60);
    // The seconds are padded to two digits: 65.9 s gives 1 and 5, so "1:05".
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

QString plexTrackNumberText(std::optional<std::int64_t> number) {
    return number ? QString::number(*number) : QStringLiteral("\u2013");
}

} // namespace marlune::app
