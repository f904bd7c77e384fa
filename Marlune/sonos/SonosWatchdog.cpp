// The transport watchdog: once a second it reads the speaker's transport and decides whether to leave it,
// recover the stream with a full reconnect, or let the speaker go; plus the reaction to the stream server's
// report that the speaker stopped reading.
#include "SonosLog.h"
#include "SonosManager.h"
#include "SonosStreamServer.h"
#include "SpeakerTakeover.h"

#include "Marlune/platform/Clock.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/PlayerManager.h"

#include <cmath>
#include <limits>

namespace marlune::sonos {

using namespace std::chrono_literals;
namespace takeover = SpeakerTakeover;

namespace {

// The pause before each poll. Request time comes on top, so a count of polls is a lower bound for
// the seconds passed.
constexpr auto kPollInterval = 1s;

// These values show no progress even on a healthy stream, so repeating them must not count as
// stuck.
bool isZeroPosition(const QString &relTime) {
    return relTime == u"NOT_IMPLEMENTED" || relTime == u"0:00:00" || relTime == u"00:00:00";
}

// A group relabel renames the coordinator; it is still the speaker being watched.
bool sameSpeaker(const SonosDevice &a, const SonosDevice &b) {
    return a.id == b.id && a.host == b.host && a.fallbackHost == b.fallbackHost && a.port == b.port &&
           a.uuid == b.uuid && a.groupedWith == b.groupedWith;
}

QString troubleText(double sinceTrouble) {
    // Infinity stands for no open trouble and has to be caught first, as converting it to an
    // integer is undefined. 12.9 reads as "12s ago".
    if (std::isinf(sinceTrouble)) return QStringLiteral("none");
    return QString::number(qint64(std::trunc(sinceTrouble))) + u"s ago";
}

} // namespace

void SonosManager::cancelWatchdog() {
    if (watchdog_) watchdog_->cancel();
    watchdog_.reset();
}

void SonosManager::startWatchdog(SonosDevice device) {
    cancelWatchdog();
    // The loop and watchdog_ hold the same token, which is how cancelWatchdog reaches a running
    // loop. The task is not kept: a QCoro coroutine starts at once and runs on without its Task
    // object.
    const app::CancelToken token;
    watchdog_ = token;
    watch(std::move(device), token);
}

QCoro::Task<> SonosManager::watch(SonosDevice device, app::CancelToken cancel) {
    const QPointer<SonosManager> self(this);
    const SonosSoap soap = soap_;
    app::Clock &clock = clock_;
    std::optional<QString> lastRelTime;
    int stuckPolls = 0;
    double stoppedSince = 0;

    while (true) {
        co_await clock.sleepFor(kPollInterval);
        if (cancel.isCancelled() || !self) co_return;
        if (!activeDevice_ || !sameSpeaker(*activeDevice_, device)) co_return;

        // Cancelling aborts the poll in flight: a cancelled watchdog never acts on an old answer.
        const TransportStatusResult poll = co_await soap.transportStatus(device, cancel);
        if (cancel.isCancelled() || !self) co_return;
        // A failed poll breaks the run of equal positions but keeps stoppedSince, so a speaker
        // that was already stopped does not get a new grace period.
        if (!poll.ok()) {
            stuckPolls = 0;
            continue;
        }
        const TransportStatus &status = poll.status;

        // Reading "0:01:07" three times in a row gives stuckPolls 0, 1 and 2.
        const bool samePosition = status.relTime && lastRelTime && *status.relTime == *lastRelTime &&
                                  !isZeroPosition(*status.relTime);
        stuckPolls = samePosition ? stuckPolls + 1 : 0;
        const double now = nowSeconds();
        // 0 means not stopped; the first STOPPED poll stores its time and later ones keep it.
        if (status.state == u"STOPPED")
            stoppedSince = stoppedSince == 0 ? now : stoppedSince;
        else
            stoppedSince = 0;

        if (sonosChannel_) {
            const std::optional<bool> ours = takeover::isOurStream(status.trackURI, server_.port());
            const double trouble = server_.lastUpstreamTroubleAt();
            // Trouble no later than answeredTroubleAt_ counts as none. With trouble at 100 and now
            // at 112, an answered time of 90 gives 12 s, while 100 gives infinity, which no time
            // window in decide accepts.
            const double sinceTrouble =
                answeredTroubleAt_ < trouble ? now - trouble : std::numeric_limits<double>::infinity();
            takeover::Inputs inputs;
            inputs.state = status.state;
            inputs.trackIsOurs = ours;
            inputs.stuckPolls = stuckPolls;
            inputs.stoppedSeconds = stoppedSince == 0 ? 0 : now - stoppedSince;
            inputs.sinceTrouble = sinceTrouble;
            inputs.transportError = status.status == u"ERROR_OCCURRED";
            inputs.recentRecoveries = pruneRecoveries(now);
            const takeover::Action action = takeover::decide(inputs);

            // Ordinary PLAYING polls stay out of the log. An unknown track is none, which does not
            // equal false.
            if (status.state == u"STOPPED" || status.state == u"PAUSED_PLAYBACK" || ours == false)
                logLine(QStringLiteral("[SonosManager] speaker %1 (status=%2, ours=%3, our trouble %4) -> %5")
                            .arg(status.state.value_or(QStringLiteral("nil")),
                                 status.status.value_or(QStringLiteral("nil")), takeover::oursText(ours),
                                 troubleText(sinceTrouble), takeover::actionText(action)));

            if (action == takeover::Action::LetGo) {
                letGo(takeover::letGoReason(status.state, ours));
                co_return;
            }
            // A recovery that comes too soon is not dropped for good: the loop goes on, the counts
            // are kept, and the next poll decides again.
            if (action == takeover::Action::Recover &&
                nowSeconds() - lastRecoveryAttempt_ >= takeover::kRecoverySpacingSeconds) {
                // Stored before reconnect suspends, so that handleStreamWedged, running in the
                // meantime, sees the attempt and does not start a second one.
                lastRecoveryAttempt_ = nowSeconds();
                const QString reason = status.state == u"PLAYING"
                                           ? u"position stuck at " +
                                                 status.relTime.value_or(QStringLiteral("nil")) + u" for " +
                                                 QString::number(stuckPolls) + u's'
                                           : QStringLiteral("transport went STOPPED");
                logLine(QStringLiteral("[SonosManager] %1 - full reconnect").arg(reason));
                disconnectLog_.record(app::DisconnectLog::Kind::SonosDropped,
                                      app::stationDisplayName(sonosChannel_), std::nullopt);
                recordRecovery();
                co_await reconnect();
                // A watchdog cancelled during the reconnect ends here. Otherwise it starts
                // counting afresh, because the old position and stop time belong to the stream
                // before the reconnect.
                if (cancel.isCancelled() || !self) co_return;
                lastRelTime.reset();
                stuckPolls = 0;
                stoppedSince = 0;
                continue;
            }
        }

        if (cancel.isCancelled()) co_return;
        lastRelTime = status.relTime;
    }
}

void SonosManager::letGo(const QString &reason) {
    // Goes up even when no speaker is active and the rest is skipped.
    ++playGeneration_;
    if (!activeDevice_) return;
    logLine(QStringLiteral("[SonosManager] letting the speaker go: ") + reason);
    cancelWatchdog();
    server_.stop();
    setSession(std::nullopt, std::nullopt, false);
    joinedRooms_.clear();
    setSessionRooms({});
    setRoomVolumes({});
    // Makes the next group volume change take a new snapshot, even within the reuse time of the
    // last one.
    groupSnapshotStale_ = true;
}

QCoro::Task<> SonosManager::handleStreamWedged(QString peer) {
    if (!activeDevice_ || !sonosChannel_) co_return;
    if (!isGroupHost(peer)) {
        logLine(QStringLiteral("[SonosManager] ignoring a stalled stream of %1: no room of the playing group")
                    .arg(peer));
        co_return;
    }
    const QPointer<SonosManager> self(this);
    const SonosSoap soap = soap_;
    const TransportStatusResult poll = co_await soap.transportStatus(*activeDevice_);
    if (!self || !poll.ok()) co_return;
    // A client that stops reading is normal once the speaker has paused or stopped; those states
    // are left to the polling loop.
    if (poll.status.state != u"PLAYING") co_return;
    // Only a track known to be foreign ends this; an unknown one still counts as possibly ours.
    if (takeover::isOurStream(poll.status.trackURI, server_.port()) == false) co_return;
    // Tested before the spacing, so a speaker that has used up its recoveries is let go at once
    // instead of being ignored until the spacing has passed.
    if (pruneRecoveries(nowSeconds()) >= takeover::kRecoveryLimit) {
        letGo(QStringLiteral("the speaker kept dropping the stream"));
        co_return;
    }
    if (nowSeconds() - lastRecoveryAttempt_ < takeover::kRecoverySpacingSeconds) co_return;
    lastRecoveryAttempt_ = nowSeconds();
    logLine(QStringLiteral("[SonosManager] speaker stopped reading while PLAYING - full reconnect"));
    disconnectLog_.record(app::DisconnectLog::Kind::SonosDropped, app::stationDisplayName(sonosChannel_),
                          QStringLiteral("the speaker stopped reading the stream"));
    recordRecovery();
    co_await reconnect();
}

} // namespace marlune::sonos
