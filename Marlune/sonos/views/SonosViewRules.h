// What the speaker picker and the rooms volume views show, as pure functions of the speaker manager's
// published state and the view's own state, so every title and number is tested without drawing.
#pragma once

#include "Marlune/sonos/SonosDevice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlune::sonos::views {

// The picker's inputs for its play button.
struct PickState {
    bool applying = false;             // a play request of this picker runs
    bool starting = false;             // the manager is starting speakers, whoever asked
    bool hasChannel = false;           // a channel was given
    QList<SonosDevice> picked;         // the ticked rooms that discovery lists, in ticking order
    std::optional<QString> activeName; // the coordinator playing now; none while idle
    QStringList sessionIds;            // ids of the rooms that play now
};

// For each ticked id in order, the first listed device with that id; ids of rooms not listed are skipped.
QList<SonosDevice> pickedDevices(const QStringList &picked, const QList<SonosDevice> &devices);
// The ticked rooms are exactly the playing ones (order and repeats ignored); never while idle.
bool selectionMatchesPlayingRooms(const PickState &state);
QString playButtonTitle(const PickState &state);
bool playButtonEnabled(const PickState &state);
// A click on a room: removes its first occurrence, or appends it.
QStringList toggled(QStringList picked, const QString &id);
// The second line of a room row: "Playing", "With A, B", or empty for none.
QString roomSubtitle(bool playing, const QStringList &groupedWith);

// A volume as a whole number, halves away from zero ("42.5" -> "43").
QString volumeText(double volume);

// The rooms volume sliders: a track across the width, a round thumb of kThumb points whose centre
// moves from kThumb/2 to width - kThumb/2 as the value goes from 0 to 100.
struct SliderGeometry {
    double thumbX = 0;    // the thumb's left edge
    double fillWidth = 0; // the filled track, up to the thumb's centre
    bool operator==(const SliderGeometry &) const = default;
};
inline constexpr double kSliderThumb = 18;
SliderGeometry sliderGeometry(double width, double value);
// The value under a pointer at x, clamped to 0...100.
double sliderValueAt(double x, double width);

} // namespace marlune::sonos::views
