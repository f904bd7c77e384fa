// The transport watchdog's rule: from one status poll, do nothing, recover the stream with a full
// reconnect, or let the speaker go.
#pragma once

#include <QString>

#include <limits>
#include <optional>

namespace marlune::sonos::SpeakerTakeover {

enum class Action { None, Recover, LetGo };

inline constexpr int kStuckPollLimit = 2;           // recover once more polls than this stood still
inline constexpr double kStoppedGraceSeconds = 3;   // a STOPPED speaker is let go after this
inline constexpr double kTroubleWindowSeconds = 30; // our own upstream trouble explains a stop this long
inline constexpr int kRecoveryLimit = 3;            // recoveries within the window before giving up
inline constexpr double kRecoveryWindowSeconds = 300;
inline constexpr double kRecoverySpacingSeconds = 10;

// Yes when the track URI names our stream (":<port>/stream"), no for another source, none when the
// speaker does not say (no URI, blank, "NOT_IMPLEMENTED"); none counts as ours.
std::optional<bool> isOurStream(const std::optional<QString> &trackURI, int port);

struct Inputs {
    std::optional<QString> state;
    std::optional<bool> trackIsOurs;
    int stuckPolls = 0;
    double stoppedSeconds = 0; // how long the current run of STOPPED answers has lasted
    double sinceTrouble = std::numeric_limits<double>::infinity(); // since our unanswered upstream trouble
    bool transportError = false;
    int recentRecoveries = 0;
};

Action decide(const Inputs &inputs);

// "none", "recover" or "letGo".
QString actionText(Action action);

// Why the speaker is let go, from the state of the poll that decided it.
QString letGoReason(const std::optional<QString> &state, std::optional<bool> trackIsOurs);

// "true", "false" or "unknown".
QString oursText(std::optional<bool> trackIsOurs);

} // namespace marlune::sonos::SpeakerTakeover
