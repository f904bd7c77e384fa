// Putting a channel on the speakers and taking it off: play on one coordinator, play on picked rooms
// as one group (with joins, releases and relabels), stop, and the watchdog's reconnect.
#include "SonosLog.h"
#include "SonosManager.h"
#include "SonosStreamServer.h"

#include <cmath>

namespace marlune::sonos {

namespace {

const QString kPlay = QStringLiteral("Play");
const QString kStop = QStringLiteral("Stop");
const QString kStandalone = QStringLiteral("BecomeCoordinatorOfStandaloneGroup");
const QString kSetURI = QStringLiteral("SetAVTransportURI");

// Play takes a speed besides the instance, and 1 is normal speed.
QString playArguments() {
    return soap::kInstance + u"<Speed>1</Speed>";
}

// The text already carries the "Sonos: " prefix, so callers hand it to setError() unchanged.
QString couldNotReach(const QString &room) {
    return u"Sonos: Couldn't reach " + room + u". Make sure it's on and on this Wi-Fi.";
}

// A room without a uuid matches nothing, so the comparisons below treat it as a different room.
bool hasUuid(const std::optional<QString> &uuid, const QString &wanted) {
    return uuid && *uuid == wanted;
}

} // namespace

// Asked after the suspensions in play(), because another play() or a stop() may have raised the
// generation meanwhile. On true the caller must return without touching the session, which belongs
// to the newer work by then.
bool SonosManager::superseded(qint64 generation) {
    if (playGeneration_ == generation) return false;
    stopProxyIfIdle();
    return true;
}

// Stopping the server and clearing the session would tear down a newer play, so a failure from an
// outdated generation is dropped before it has any effect. The detailed description goes to the
// log; the user gets the general wording of userMessage().
void SonosManager::failPlay(qint64 generation, const SonosError &error) {
    if (playGeneration_ != generation) return;
    logLine(QStringLiteral("[SonosManager] play failed: ") + error.description);
    server_.stop();
    setSession(std::nullopt, std::nullopt, false);
    setError(u"Sonos: " + error.userMessage());
}

// The speaker gets the address only after the local stream has started and the wait for its
// cushion is over, and Play comes last. Nothing is returned: a failure shows as a cleared session
// with error_ set, which is what playOnRooms() checks afterwards.
QCoro::Task<> SonosManager::play(app::Channel channel, SonosDevice device) {
    // The manager may be destroyed during a co_await. After each one `self` is tested before a
    // member is used, and the requests go through a local copy of the client.
    const QPointer<SonosManager> self(this);
    const SonosSoap soap = soap_;
    const qint64 generation = ++playGeneration_;
    setError(std::nullopt);
    cancelWatchdog();
    recoveryTimes_.clear();
    // Trouble the stream server met before this play counts as answered, so it is not taken for
    // trouble of the new stream.
    answeredTroubleAt_ = server_.lastUpstreamTroubleAt();
    // A group keeps its rooms when its coordinator gets another channel.
    if (sessionRooms_.isEmpty() || sessionRooms_.first().id != device.id) setSessionRooms({device});
    setSession(device, channel, true);
    fetchVolume(device); // shows the speaker's volume while the stream starts

    const int seconds = sonosBufferSeconds(defaults_);
    const bool isHLS = channel.url.toLower().endsWith(u".m3u8");
    server_.setCushionSeconds(seconds);
    // A quarter of the buffer seconds, rounded up, plus two segments: 20 s gives 5 + 2 = 7, and 25
    // s gives 7 + 2 = 9. Other streams have no segments to count and pass none.
    const std::optional<int> liveStartSegments =
        isHLS ? std::optional<int>(int(std::ceil(seconds * 0.25)) + 2) : std::nullopt;
    // The stream address handed to the speaker is this computer's address on the route to it.
    server_.setSpeakerHost(device.host);

    const StreamStartResult started = co_await server_.start(channel.url, liveStartSegments);
    if (!self) co_return;
    if (!started.ok()) {
        failPlay(generation, *started.error);
        co_return;
    }
    if (superseded(generation)) co_return;

    co_await server_.waitForCushion(seconds, isHLS ? 10.0 : 1.5);
    if (!self || superseded(generation)) co_return;

    const SoapStatus pointed = co_await soap.pointAtStream(started.streamURL, speakerTitle(channel), device);
    if (!self) co_return;
    // Errors are handled ahead of the superseded() test because failPlay() compares the generation
    // itself.
    if (pointed) {
        failPlay(generation, *pointed);
        co_return;
    }
    if (superseded(generation)) co_return;

    const SoapStatus playing =
        co_await soap.avTransport(kPlay, soap::soapEnvelope(kPlay, playArguments()), device);
    if (!self) co_return;
    if (playing) {
        failPlay(generation, *playing);
        co_return;
    }
    if (superseded(generation)) co_return;

    setSession(device, sonosChannel_, false);
    startWatchdog(device);
}

// All local state is cleared before the first suspension, so views show silence at once and a play
// begun while the requests are in flight finds a clean start.
QCoro::Task<> SonosManager::stop() {
    const QPointer<SonosManager> self(this);
    const SonosSoap soap = soap_;
    // Raised even when no speaker is active, so that work still suspended sees itself as outdated.
    ++playGeneration_;
    if (!activeDevice_) co_return;
    const SonosDevice device = *activeDevice_;
    setError(std::nullopt);
    cancelWatchdog();
    server_.stop();
    setSession(std::nullopt, std::nullopt, false);
    // Taking the list out of the member means a second stop() cannot release the same rooms again.
    const QList<SonosDevice> joined = std::exchange(joinedRooms_, {});
    setSessionRooms({});
    setRoomVolumes({});
    groupSnapshotStale_ = true;

    const SoapStatus stopped =
        co_await soap.avTransport(kStop, soap::soapEnvelope(kStop, soap::kInstance), device);
    if (stopped && self) setError(u"Sonos: " + stopped->userMessage());
    // Only locals are used here, so the joined rooms are released even if the manager is gone or
    // the Stop failed.
    for (const SonosDevice &room : joined)
        co_await soap.avTransport(kStandalone, soap::soapEnvelope(kStandalone, soap::kInstance), room);
}

// Points the speaker at the stream that is already being served and leaves the session, generation
// and error text alone; a failure is only logged. No member is read after the first co_await, so
// no guard on the manager is needed.
QCoro::Task<> SonosManager::reconnect() {
    if (!activeDevice_ || !sonosChannel_) co_return;
    const SonosSoap soap = soap_;
    const SonosDevice device = *activeDevice_;
    server_.setSpeakerHost(device.host);
    const QString streamURL =
        u"http://" + server_.lanAddress() + u':' + QString::number(server_.port()) + u"/stream";
    const QString title = speakerTitle(*sonosChannel_);
    SoapStatus failure = co_await soap.pointAtStream(streamURL, title, device);
    if (!failure)
        failure = co_await soap.avTransport(kPlay, soap::soapEnvelope(kPlay, playArguments()), device);
    if (failure) logLine(QStringLiteral("[SonosManager] auto-reconnect failed: ") + failure->description);
}

// Order matters: rooms left out are released first, then the topology is read, so the plan is made
// from the grouping after the releases. The coordinator must be playing before other rooms are
// told to follow it.
QCoro::Task<> SonosManager::playOnRooms(app::Channel channel, QList<SonosDevice> rooms) {
    const QPointer<SonosManager> self(this);
    const SonosSoap soap = soap_;
    if (rooms.isEmpty()) co_return;
    QStringList picked;
    for (const SonosDevice &room : rooms)
        if (room.uuid) picked.append(*room.uuid);
    // Grouping works by uuid. If three rooms are picked and one has none, 2 < 3 and the channel
    // plays on the first room alone.
    if (picked.size() < rooms.size()) {
        co_await play(channel, rooms.first());
        co_return;
    }
    setError(std::nullopt);

    // Rooms we joined earlier and the new pick leaves out go back to playing on their own.
    QList<SonosDevice> leaving;
    for (const SonosDevice &room : joinedRooms_)
        if (!picked.contains(room.uuid.value_or(QString()))) leaving.append(room);
    for (const SonosDevice &room : leaving) {
        co_await soap.avTransport(kStandalone, soap::soapEnvelope(kStandalone, soap::kInstance), room);
        if (!self) co_return;
    }
    // Removed by id instead of assigning a list prepared earlier, since joinedRooms_ may have
    // changed during the releases.
    joinedRooms_.removeIf([&](const SonosDevice &joined) {
        return std::any_of(leaving.begin(), leaving.end(),
                           [&](const SonosDevice &l) { return l.id == joined.id; });
    });

    std::optional<QList<SonosRoomInfo>> topology;
    // One speaker's answer describes the whole household, so the first that is not empty ends the
    // search and an unreachable room costs only its own attempt.
    for (const SonosDevice &room : rooms) {
        auto answer = co_await soap.fetchTopology(room.host, room.port);
        if (!self) co_return;
        if (answer && !answer->isEmpty()) {
            topology = std::move(answer);
            break;
        }
    }
    if (!topology) {
        setError(couldNotReach(rooms.first().name));
        co_return;
    }
    mergeDevices(*topology);

    const std::optional<SonosGroupPlan> plan = SonosCore::groupPlan(*topology, picked);
    if (!plan) {
        setError(couldNotReach(rooms.first().name));
        co_return;
    }
    SonosDevice target = SonosDevice::fromRoom(plan->coordinator);
    target.name = plan->label;
    const QString coordinatorUuid = plan->coordinator.uuid;

    // When the right channel already runs on the right coordinator, only the label changes and the
    // sound is not interrupted. A play still starting does not count, nor does a coordinator that
    // must first leave its group.
    const bool sameChannelSameCoordinator = activeDevice_ && hasUuid(activeDevice_->uuid, coordinatorUuid) &&
                                            sonosChannel_ && sonosChannel_->id == channel.id && !starting_ &&
                                            !plan->standaloneFirst;
    if (sameChannelSameCoordinator) {
        SonosDevice relabelled = *activeDevice_;
        relabelled.name = plan->label;
        setActiveDevice(relabelled);
    } else {
        if (plan->standaloneFirst) {
            co_await soap.avTransport(kStandalone, soap::soapEnvelope(kStandalone, soap::kInstance), target);
            if (!self) co_return;
        }
        co_await play(channel, target);
        if (!self) co_return;
        // play() reports nothing, so its outcome is read from the state: a failure cleared the
        // session, and a newer call may have put another channel or speaker there.
        const bool playingHere = activeDevice_ && hasUuid(activeDevice_->uuid, coordinatorUuid) &&
                                 sonosChannel_ && sonosChannel_->id == channel.id && !error_;
        if (!playingHere) co_return;
    }

    // The rooms joining may pull the stream before the session lists them.
    QList<SonosDevice> planned;
    for (const SonosRoomInfo &room : plan->rooms)
        planned.append(SonosDevice::fromRoom(room));
    setGroupHosts(planned);

    QList<SonosDevice> joined;
    QStringList failedNames;
    // The uuid comes from a speaker's reply: escaped, it cannot add elements to the request.
    const QString joinArguments = soap::kInstance + u"<CurrentURI>x-rincon:" +
                                  soap::xmlEscape(coordinatorUuid) +
                                  u"</CurrentURI><CurrentURIMetaData></CurrentURIMetaData>";
    // A room joins by having its transport pointed at the coordinator's uuid. One refusal does not
    // end the loop; the room is named in the error at the end.
    for (const SonosRoomInfo &room : plan->join) {
        const SonosDevice device = SonosDevice::fromRoom(room);
        const SoapStatus failed =
            co_await soap.avTransport(kSetURI, soap::soapEnvelope(kSetURI, joinArguments), device);
        if (!self) co_return;
        if (failed)
            failedNames.append(room.name);
        else
            joined.append(device);
    }

    // The snapshot fixes the rooms' volumes relative to each other for later group volume changes,
    // so it is taken after the joins. If it fails, the flag keeps it marked as stale.
    if (plan->rooms.size() >= 2) {
        const SoapText snapshot =
            co_await soap.groupRendering(QStringLiteral("SnapshotGroupVolume"), soap::kInstance, target);
        if (!self) co_return;
        groupSnapshotStale_ = !snapshot.ok();
    }

    // Rooms joined now plus those joined earlier that are still in the plan, each once by id.
    // Rooms grouped by someone else stay out, so stop() does not split them.
    QList<SonosDevice> nowJoined = joined;
    for (const SonosDevice &earlier : joinedRooms_) {
        const bool inGroup = std::any_of(plan->rooms.begin(), plan->rooms.end(), [&](const SonosRoomInfo &r) {
            return hasUuid(earlier.uuid, r.uuid);
        });
        const bool listed = std::any_of(nowJoined.begin(), nowJoined.end(),
                                        [&](const SonosDevice &d) { return d.id == earlier.id; });
        if (inGroup && !listed) nowJoined.append(earlier);
    }
    joinedRooms_ = nowJoined;

    QList<SonosDevice> session;
    for (const SonosRoomInfo &room : plan->rooms)
        if (!failedNames.contains(room.name)) session.append(SonosDevice::fromRoom(room));
    setSessionRooms(session);

    if (!failedNames.isEmpty()) {
        if (activeDevice_) {
            SonosDevice relabelled = *activeDevice_;
            // The session counts the coordinator too, hence the minus one: of three planned rooms
            // with one failure, two remain and the label ends in " + 1".
            relabelled.name = session.size() >= 2
                                  ? plan->coordinator.name + u" + " + QString::number(session.size() - 1)
                                  : plan->coordinator.name;
            setActiveDevice(relabelled);
        }
        setError(u"Sonos: Couldn't add " + failedNames.join(QStringLiteral(", ")));
    }

    // A stop() during the joins may have cleared the speaker.
    if (activeDevice_) {
        co_await fetchVolume(*activeDevice_);
        if (!self) co_return;
    }
    co_await refreshVolumes();
}

} // namespace marlune::sonos
