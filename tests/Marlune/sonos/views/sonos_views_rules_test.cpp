// The speaker views' rules: the play button's title and state, ticking, room subtitles, volume numbers
// and the slider geometry.
#include "Marlune/sonos/views/SonosViewRules.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace marlune::sonos;
using namespace marlune::sonos::views;
using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the rules behind the room picker and the volume sliders as plain function calls, with no
// speaker manager and no QML. Several tests are tables: each row pairs an input with its expected
// answer, and the loop streams the row's label or value so that a failure names the row. The room
// constants are shared between the picker tests, whose playing and picked lists refer to them by
// id (K, B, D), while titles and subtitles use the names.
SonosDevice room(const QString &id, const QString &name) {
    return SonosDevice{id, name, u"192.0.2.1"_s, std::nullopt, 1400, id, {}};
}

const SonosDevice kKitchen = room(u"K"_s, u"Kitchen"_s);
const SonosDevice kBath = room(u"B"_s, u"Bath"_s);
const SonosDevice kDen = room(u"D"_s, u"Den"_s);

TEST(SonosPickerRules, PlayButtonTitleAndStateFollowTheFirstRuleThatApplies) {
    struct Case {
        const char *what;
        PickState state;
        QString title;
        bool enabled;
    };
    // The label of the playing group. An empty optional means nothing is playing, even if the list
    // of playing ids is filled.
    const std::optional<QString> group = u"Kitchen + 1"_s;
    const QStringList playing{u"K"_s, u"B"_s};
    // Early rows also satisfy later rules, which pins the precedence: the first has a channel, a
    // ticked room and a playing group, yet must read Starting…. In the idle row with Kitchen and
    // Bath ticked, the ids equal the playing ones, but without a group the title counts 2 rooms
    // and the button stays enabled.
    const Case cases[] = {
        {"applying wins over everything",
         {true, false, true, {kKitchen}, group, playing},
         u"Starting…"_s,
         false},
        {"the manager starting", {false, true, false, {}, std::nullopt, {}}, u"Starting…"_s, false},
        {"no channel", {false, false, false, {kKitchen}, std::nullopt, {}}, u"Play a station first"_s, false},
        {"nothing ticked", {false, false, true, {}, group, playing}, u"Tick one or more rooms"_s, false},
        {"the playing rooms, in another order",
         {false, false, true, {kBath, kKitchen}, group, playing},
         u"Playing on Kitchen + 1"_s,
         false},
        {"one room while idle", {false, false, true, {kDen}, std::nullopt, {}}, u"Play on Den"_s, true},
        {"one of the playing rooms",
         {false, false, true, {kKitchen}, group, playing},
         u"Play on Kitchen"_s,
         true},
        {"a third room joins",
         {false, false, true, {kKitchen, kBath, kDen}, group, playing},
         u"Play on 3 rooms"_s,
         true},
        {"the same rooms while idle",
         {false, false, true, {kKitchen, kBath}, std::nullopt, playing},
         u"Play on 2 rooms"_s,
         true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(playButtonTitle(c.state), c.title) << c.what;
        EXPECT_EQ(playButtonEnabled(c.state), c.enabled) << c.what;
    }
}

TEST(SonosPickerRules, SelectionMatchIgnoresOrderAndRepeatsButNeedsAnActiveSpeaker) {
    // Kitchen is ticked twice, so three entries face two playing ids. Comparing lengths or
    // positions would fail here; as sets both are K and B.
    PickState state{false, false, true, {kKitchen, kBath, kKitchen}, u"Kitchen + 1"_s, {u"B"_s, u"K"_s}};
    EXPECT_TRUE(selectionMatchesPlayingRooms(state));
    state.picked = {kKitchen};
    EXPECT_FALSE(selectionMatchesPlayingRooms(state));
    // Two empty sets are equal, so comparing the rooms alone would wrongly report a match and
    // disable the button.
    state = PickState{false, false, true, {}, std::nullopt, {}};
    EXPECT_FALSE(selectionMatchesPlayingRooms(state)) << "nothing ticked and nothing playing is no match";
}

TEST(SonosPickerRules, TickedIdsResolveInTickingOrderAndUnlistedRoomsAreSkippedNotForgotten) {
    const QList<SonosDevice> listed{kBath, kDen, kKitchen};
    // The ticking order K, B differs from the listing order B, D, K, so the expected Kitchen, Bath
    // shows which of the two wins.
    const QStringList picked{u"K"_s, u"GONE"_s, u"B"_s};
    EXPECT_EQ(pickedDevices(picked, listed), (QList<SonosDevice>{kKitchen, kBath}));
    EXPECT_EQ(pickedDevices(picked, {}), QList<SonosDevice>{});

    // A room found again under the same id counts again.
    EXPECT_EQ(pickedDevices(picked, listed + QList<SonosDevice>{room(u"GONE"_s, u"Attic"_s)}).size(), 3);

    EXPECT_EQ(toggled({u"K"_s, u"B"_s}, u"D"_s), (QStringList{u"K"_s, u"B"_s, u"D"_s}));
    // Unticking takes out the first occurrence: K, B, K becomes B, K. A newly ticked room goes to
    // the end, as D does above.
    EXPECT_EQ(toggled({u"K"_s, u"B"_s, u"K"_s}, u"K"_s), (QStringList{u"B"_s, u"K"_s}));
    EXPECT_EQ(toggled({}, u"K"_s), QStringList{u"K"_s});
}

TEST(SonosPickerRules, RoomSubtitle) {
    EXPECT_EQ(roomSubtitle(true, {u"Bath"_s, u"Den"_s}), u"Playing"_s);
    EXPECT_EQ(roomSubtitle(false, {u"Bath"_s, u"Den"_s}), u"With Bath, Den"_s);
    EXPECT_EQ(roomSubtitle(false, {}), QString());
    EXPECT_EQ(roomSubtitle(true, {}), u"Playing"_s);
}

TEST(SonosVolumeRules, VolumesShowAsWholeNumbersWithHalvesRoundedUp) {
    // 42.5 tells rounding halves up from rounding to even, which would give 42. NaN has no whole
    // number to convert to and must show as 0.
    const std::pair<double, const char *> cases[] = {{42.5, "43"},
                                                     {42.4, "42"},
                                                     {0, "0"},
                                                     {99.5, "100"},
                                                     {100, "100"},
                                                     {0.49, "0"},
                                                     {std::numeric_limits<double>::quiet_NaN(), "0"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(volumeText(value), QString::fromLatin1(text)) << value;
}

TEST(SonosVolumeRules, SliderThumbTravelsInsideTheTrackAndPointerPositionsMapBack) {
    struct Case {
        double width;
        double value;
        SliderGeometry geometry;
    };
    const double t = kSliderThumb;
    // Each geometry is the thumb's left edge, then the end of the fill at the thumb's centre. A
    // 218 wide track leaves 200 for the thumb to travel, so 50 puts its edge at 100. Values
    // outside 0 to 100 are clamped, and a track of width 10 has no travel, so the thumb stays at 0
    // whatever the value.
    const Case cases[] = {
        {218, 0, {0, t / 2}},           {218, 100, {200, 200 + t / 2}}, {218, 50, {100, 100 + t / 2}},
        {218, 140, {200, 200 + t / 2}}, {218, -3, {0, t / 2}},          {10, 70, {0, t / 2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sliderGeometry(c.width, c.value), c.geometry) << c.width << " " << c.value;

    // The thumb's centre under the pointer gives back the value drawn there.
    for (double value : {0.0, 12.5, 50.0, 100.0}) {
        const SliderGeometry g = sliderGeometry(218, value);
        // For 12.5 the thumb's edge is at 25; adding half a thumb gives the pointer position, and
        // taking it off again leaves 25 of 200, which is 12.5. The comparison allows for rounding
        // in the last digits.
        EXPECT_DOUBLE_EQ(sliderValueAt(g.thumbX + t / 2, 218), value);
    }
    EXPECT_EQ(sliderValueAt(-40, 218), 0);
    EXPECT_EQ(sliderValueAt(400, 218), 100);
    // The travel would be zero or negative here, so dividing by it cannot give a usable value; 0
    // is expected instead.
    EXPECT_EQ(sliderValueAt(5, 10), 0) << "a track narrower than the thumb";
}

} // namespace
