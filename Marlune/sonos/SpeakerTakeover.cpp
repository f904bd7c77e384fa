/*
 * Turns one reading of a speaker's transport into a choice to wait, recover or let go, and
 * supplies the texts for logs and reasons. The track address is judged first, and that answer
 * enters the decision beside counts and times the caller gathered over earlier polls. Nothing is
 * remembered between calls, so spacing out recoveries is up to the caller.
 */
#include "SpeakerTakeover.h"

namespace marlune::sonos::SpeakerTakeover {

namespace {

QString trimSpacesAndTabs(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

std::optional<bool> isOurStream(const std::optional<QString> &trackURI, int port) {
    if (!trackURI) return std::nullopt;
    const QString uri = trimSpacesAndTabs(*trackURI);
    if (uri.isEmpty() || uri == u"NOT_IMPLEMENTED") return std::nullopt;
    // With port 8080 this looks for ":8080/stream" anywhere in the address. The host is not
    // compared, so the stream is recognised under whichever local address was handed out.
    return uri.contains(u':' + QString::number(port) + u"/stream");
}

Action decide(const Inputs &in) {
    const auto recoverOrLetGo = [&] {
        return in.recentRecoveries < kRecoveryLimit ? Action::Recover : Action::LetGo;
    };
    // Comes before the state tests: a foreign track means letting go even if the state is missing
    // or our stream had recent trouble.
    if (in.trackIsOurs == false) return Action::LetGo;
    if (!in.state) return Action::None;
    const QString &state = *in.state;
    if (state == u"PAUSED_PLAYBACK" || state == u"NO_MEDIA_PRESENT") return Action::LetGo;
    if (state == u"STOPPED") {
        // Recent trouble or a transport error suggests the stream failed; without either, the stop
        // gets a grace period before the speaker is let go.
        if (in.sinceTrouble < kTroubleWindowSeconds || in.transportError) return recoverOrLetGo();
        return in.stoppedSeconds < kStoppedGraceSeconds ? Action::None : Action::LetGo;
    }
    if (state == u"PLAYING" && in.stuckPolls > kStuckPollLimit) return recoverOrLetGo();
    return Action::None;
}

QString actionText(Action action) {
    switch (action) {
    case Action::None:
        return QStringLiteral("none");
    case Action::Recover:
        return QStringLiteral("recover");
    case Action::LetGo:
        return QStringLiteral("letGo");
    }
    return QStringLiteral("none");
}

QString letGoReason(const std::optional<QString> &state, std::optional<bool> trackIsOurs) {
    if (trackIsOurs == false) return QStringLiteral("the speaker switched to something else");
    if (state == u"PAUSED_PLAYBACK") return QStringLiteral("paused on the speaker");
    if (state == u"STOPPED" || state == u"NO_MEDIA_PRESENT") return QStringLiteral("stopped on the speaker");
    // Reached, for example, when a PLAYING speaker is stuck and its recoveries are used up.
    return QStringLiteral("the speaker kept dropping the stream");
}

QString oursText(std::optional<bool> trackIsOurs) {
    if (!trackIsOurs) return QStringLiteral("unknown");
    return *trackIsOurs ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace marlune::sonos::SpeakerTakeover
