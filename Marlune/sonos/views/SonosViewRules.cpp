/*
 * Holds the rules behind the picker's rows and play button and the arithmetic of the volume
 * sliders. The functions keep no state: callers pass in a snapshot and get back text, a flag, a
 * list or a position. The button's title and its enabled state are worked out separately from the
 * same PickState, and the two slider functions are inverses of each other.
 */
#include "SonosViewRules.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace marlune::sonos::views {

QList<SonosDevice> pickedDevices(const QStringList &picked, const QList<SonosDevice> &devices) {
    QList<SonosDevice> out;
    for (const QString &id : picked) {
        const auto found =
            std::find_if(devices.begin(), devices.end(), [&](const SonosDevice &d) { return d.id == id; });
        if (found != devices.end()) out.append(*found);
    }
    return out;
}

bool selectionMatchesPlayingRooms(const PickState &state) {
    // While idle with nothing ticked, both sets would be empty and compare equal; playButtonTitle
    // also relies on this check before it reads activeName.
    if (!state.activeName) return false;
    QSet<QString> picked;
    for (const SonosDevice &device : state.picked)
        picked.insert(device.id);
    return picked == QSet<QString>(state.sessionIds.begin(), state.sessionIds.end());
}

QString playButtonTitle(const PickState &state) {
    // The first case that applies wins. playButtonEnabled refuses the same first four cases, so
    // change both together.
    if (state.applying || state.starting) return QStringLiteral("Starting…");
    if (!state.hasChannel) return QStringLiteral("Play a station first");
    if (state.picked.isEmpty()) return QStringLiteral("Tick one or more rooms");
    if (selectionMatchesPlayingRooms(state)) return QStringLiteral("Playing on ") + *state.activeName;
    if (state.picked.size() == 1) return QStringLiteral("Play on ") + state.picked.first().name;
    return QStringLiteral("Play on %1 rooms").arg(state.picked.size());
}

bool playButtonEnabled(const PickState &state) {
    return !state.applying && !state.starting && state.hasChannel && !state.picked.isEmpty() &&
           !selectionMatchesPlayingRooms(state);
}

QStringList toggled(QStringList picked, const QString &id) {
    const qsizetype at = picked.indexOf(id);
    if (at >= 0)
        picked.removeAt(at);
    else
        picked.append(id);
    return picked;
}

QString roomSubtitle(bool playing, const QStringList &groupedWith) {
    if (playing) return QStringLiteral("Playing");
    if (!groupedWith.isEmpty()) return QStringLiteral("With ") + groupedWith.join(QStringLiteral(", "));
    return {};
}

QString volumeText(double volume) {
    // Rounding NaN or infinity to an integer has no defined result.
    if (!std::isfinite(volume)) return QStringLiteral("0");
    return QString::number(std::llround(volume));
}

SliderGeometry sliderGeometry(double width, double value) {
    // With width 218 the travel is 200, so value 25 puts the thumb at 50 and fills up to 59. A
    // width under 18 gives travel 0 and keeps the thumb at the left edge.
    const double travel = std::max(0.0, width - kSliderThumb);
    const double fraction = std::isfinite(value) ? std::clamp(value, 0.0, 100.0) / 100.0 : 0.0;
    const double thumbX = travel * fraction;
    return {thumbX, thumbX + kSliderThumb / 2};
}

double sliderValueAt(double x, double width) {
    const double travel = width - kSliderThumb;
    // Prevents a division by zero when the track is no wider than the thumb. Otherwise x 59 at
    // width 218 gives (59 - 9) / 200 * 100 = 25.
    if (travel <= 0 || !std::isfinite(x)) return 0;
    return std::clamp((x - kSliderThumb / 2) / travel * 100.0, 0.0, 100.0);
}

} // namespace marlune::sonos::views
