/*
 * Stands in for the stream server, the service browser and the speakers' SOAP answers, and
 * captures log lines. The fakes record what they were asked and answer as the test has set them
 * up: the stream server waits on the injected clock, while browser and responder answer when the
 * test calls them. Browser operations belong to the caller, and dropping one cancels it. The log
 * capture uses state shared by the whole process, so use one SonosLog at a time.
 */
#include "SonosTestDoubles.h"

#include "Marlune/platform/Clock.h"
#include "Marlune/sonos/SonosSoap.h"
#include "Marlune/streamserver/LanAddress.h"

#include <QMutex>

#include <algorithm>

namespace marlune::test {

// --- FakeStreamServer ---

QCoro::Task<sonos::StreamStartResult> FakeStreamServer::start(QString upstreamURL,
                                                              std::optional<int> segments) {
    // Counted and recorded before the delay and the error check, so a test sees a start that is
    // still waiting or that fails.
    ++starts;
    upstream = upstreamURL;
    liveStartSegments = segments;
    if (startDelay.count() > 0) co_await clock_.sleepFor(startDelay);
    // running stays false on this path, since it is set only after the error check.
    if (startError) co_return sonos::StreamStartResult{{}, startError};
    running = true;
    co_return sonos::StreamStartResult{u"http://" + lanAddress() + u':' + QString::number(port_) + u"/stream",
                                       std::nullopt};
}

QCoro::Task<> FakeStreamServer::waitForCushion(int, double timeout) {
    cushionTimeouts.append(timeout);
    const auto limit = std::chrono::milliseconds(qint64(timeout * 1000));
    // The wait ends at whichever comes first: a cushionDelay of 500 ms with a timeout of 0.2 s
    // sleeps 200 ms.
    const auto wait = std::min(cushionDelay, limit);
    if (wait.count() > 0) co_await clock_.sleepFor(wait);
}

void FakeStreamServer::stop() {
    ++stops;
    running = false;
}

QString FakeStreamServer::lanAddress() const {
    // With a speaker host set, the local address that leads toward it wins; the general choice is
    // used when there is no host or no such address.
    if (!speakerHost.isEmpty())
        if (const auto toward = streamserver::localAddressToward(speakerHost)) return *toward;
    return streamserver::preferredLANAddress(streamserver::localIPv4Addresses());
}

// --- FakeServiceBrowser ---

struct FakeServiceBrowser::Browse {
    FoundHandler onFound;
    FailedHandler onFailed;
};

struct FakeServiceBrowser::Resolve {
    Service service;
    ResolvedHandler onResolved;
    FailedHandler onFailed;
    // Set by answerResolve() and failResolve(), so each resolve is answered at most once.
    bool answered = false;
};

namespace {

// Hands out an operation the caller owns while the browser keeps a weak view of it.
template <class T> class Owned final : public sonos::ServiceBrowser::Operation {
public:
    explicit Owned(std::shared_ptr<T> inner) : inner_(std::move(inner)) {}

private:
    // Holds the operation alive after browse() or resolve() returns. When the caller destroys its
    // Operation, the browser's weak pointer expires and no handler can be reached through it.
    std::shared_ptr<T> inner_;
};

} // namespace

std::unique_ptr<sonos::ServiceBrowser::Operation> FakeServiceBrowser::browse(const QString &type,
                                                                             const QString &domain,
                                                                             FoundHandler onFound,
                                                                             FailedHandler onFailed) {
    ++browsesStarted_;
    lastType = type;
    lastDomain = domain;
    auto browse = std::make_shared<Browse>();
    browse->onFound = std::move(onFound);
    browse->onFailed = std::move(onFailed);
    // Stored as a weak view; entries whose operation is gone stay in the list and are skipped when
    // lock() gives null.
    browses_.push_back(browse);
    return std::make_unique<Owned<Browse>>(browse);
}

std::unique_ptr<sonos::ServiceBrowser::Operation>
FakeServiceBrowser::resolve(const Service &service, ResolvedHandler onResolved, FailedHandler onFailed) {
    auto resolve = std::make_shared<Resolve>();
    resolve->service = service;
    resolve->onResolved = std::move(onResolved);
    resolve->onFailed = std::move(onFailed);
    resolves_.push_back(resolve);
    return std::make_unique<Owned<Resolve>>(resolve);
}

bool FakeServiceBrowser::browsing() const {
    return std::any_of(browses_.begin(), browses_.end(), [](const auto &b) { return !b.expired(); });
}

bool FakeServiceBrowser::find(const QString &name, const QString &type, const QString &domain) {
    // Searches from the newest, so after a restarted browse the result goes to the latest one
    // still alive.
    for (auto it = browses_.rbegin(); it != browses_.rend(); ++it) {
        if (const auto browse = it->lock()) {
            // Calls a copy, because the handler may drop its own operation or start another
            // browse. Returning right after the call keeps the iterator from being used once
            // browses_ may have grown.
            const FoundHandler handler = browse->onFound;
            handler(Service{name, type, domain});
            return true;
        }
    }
    return false;
}

bool FakeServiceBrowser::failBrowse(const QString &error) {
    for (auto it = browses_.rbegin(); it != browses_.rend(); ++it) {
        if (const auto browse = it->lock()) {
            const FailedHandler handler = browse->onFailed;
            handler(error);
            return true;
        }
    }
    return false;
}

int FakeServiceBrowser::resolvesWaiting() const {
    return int(std::count_if(resolves_.begin(), resolves_.end(), [](const auto &weak) {
        // Neither dropped nor already answered resolves count as waiting.
        const auto resolve = weak.lock();
        return resolve && !resolve->answered;
    }));
}

bool FakeServiceBrowser::answerResolve(const QString &name, const QList<QHostAddress> &addresses) {
    for (const auto &weak : resolves_) {
        const auto resolve = weak.lock();
        // Takes the oldest waiting resolve of that name: with two for "Kitchen", the first call
        // answers the earlier one and a second call the later.
        if (!resolve || resolve->answered || resolve->service.name != name) continue;
        // Marked before the handler runs, so a handler that calls back into the browser cannot
        // have the same resolve answered twice.
        resolve->answered = true;
        const ResolvedHandler handler = resolve->onResolved;
        handler(addresses);
        return true;
    }
    return false;
}

bool FakeServiceBrowser::failResolve(const QString &name, const QString &error) {
    for (const auto &weak : resolves_) {
        const auto resolve = weak.lock();
        if (!resolve || resolve->answered || resolve->service.name != name) continue;
        // A failure uses up the resolve just as an answer does.
        resolve->answered = true;
        const FailedHandler handler = resolve->onFailed;
        handler(error);
        return true;
    }
    return false;
}

// --- SoapResponder ---

int SoapResponder::answerAll(int limit) {
    int answered = 0;
    // The count is read again on each round, so requests that arrive while others are answered are
    // served too, up to limit. The limit also stops a client that keeps sending new ones.
    while (http_.pendingCount() > 0 && answered < limit) {
        const app::HttpRequest &request = http_.pending(0);
        QString action = QString::fromUtf8(request.header("SOAPAction")).remove(u'"');
        // Keeps what follows the '#': "urn:x:service:AVTransport:1#Stop" in quotes becomes Stop. A
        // header without '#' gives an empty action.
        action = action.section(u'#', 1);
        // Copies the needed parts out first, since request refers to an entry that is about to be
        // answered.
        const SoapCall call{request.url.host(), request.url.path(), action, QString::fromUtf8(request.body)};
        calls.append(call);
        // The call is already in calls here, so an answer function can look at the history
        // including the current one. Without such a function the reply is an empty success.
        http_.respond(0, answer_ ? answer_(call) : ok());
        ++answered;
    }
    return answered;
}

QStringList SoapResponder::actions() const {
    QStringList out;
    for (const SoapCall &call : calls)
        out.append(call.action);
    return out;
}

// inner goes in as it is, so the caller must escape any text that could contain markup.
app::HttpResult SoapResponder::ok(const QString &inner) {
    const QString body = u"<s:Envelope><s:Body><u:Response>" + inner + u"</u:Response></s:Body></s:Envelope>";
    return app::HttpResponse{200, {}, body.toUtf8()};
}

// nullopt leaves the element out, whereas an empty string writes an empty element, so tests can
// tell a missing field from a blank one.
QString SoapResponder::position(const std::optional<QString> &relTime,
                                const std::optional<QString> &trackURI) {
    QString out;
    if (trackURI) out += u"<TrackURI>" + *trackURI + u"</TrackURI>";
    if (relTime) out += u"<RelTime>" + *relTime + u"</RelTime>";
    return out;
}

QString SoapResponder::transport(const std::optional<QString> &state, const QString &status) {
    QString out;
    if (state) out += u"<CurrentTransportState>" + *state + u"</CurrentTransportState>";
    // Unlike the state, the status element is always written.
    out += u"<CurrentTransportStatus>" + status + u"</CurrentTransportStatus>";
    return out;
}

QString SoapResponder::volume(const QString &text) {
    return u"<CurrentVolume>" + text + u"</CurrentVolume>";
}

app::HttpResult SoapResponder::topology(const QList<sonos::SonosRoomInfo> &rooms) {
    // Each coordinator is listed once, in order of first appearance, and becomes one group.
    // Kitchen and Bath led by Kitchen plus Office led by itself make two groups, the first with
    // two members.
    QStringList coordinators;
    for (const sonos::SonosRoomInfo &room : rooms)
        if (!coordinators.contains(room.coordinator)) coordinators.append(room.coordinator);
    QString state = QStringLiteral("<ZoneGroupState><ZoneGroups>");
    for (const QString &coordinator : coordinators) {
        const QString escaped = sonos::soap::xmlEscapeLocally(coordinator);
        state += u"<ZoneGroup Coordinator=\"" + escaped + u"\" ID=\"" + escaped + u":1\">";
        for (const sonos::SonosRoomInfo &room : rooms) {
            if (room.coordinator != coordinator) continue;
            state += u"<ZoneGroupMember UUID=\"" + sonos::soap::xmlEscapeLocally(room.uuid) +
                     u"\" Location=\"http://" + room.host + u':' + QString::number(room.port) +
                     u"/xml/device_description.xml\" ZoneName=\"" + sonos::soap::xmlEscapeLocally(room.name) +
                     u"\"/>";
        }
        state += u"</ZoneGroup>";
    }
    state += u"</ZoneGroups></ZoneGroupState>";
    // The inner document travels as text inside the outer element, so it is escaped as a whole.
    // Names and ids were escaped once before as attributes, and a reader has to undo both layers.
    return ok(u"<ZoneGroupState>" + sonos::soap::xmlEscapeLocally(state) + u"</ZoneGroupState>");
}

// --- SonosLog ---

namespace {

// Lives outside SonosLog because Qt takes a plain function as message handler, and that has no
// object to write to.
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.startsWith(QLatin1String("[Sonos"))) {
        // Messages can come from any thread. The lock covers just the append and is released
        // before the previous handler runs, so that handler may take its time or log on its own.
        const QMutexLocker lock(&logMutex);
        logLines.append(message);
    }
    if (previousHandler) previousHandler(type, context, message);
}

} // namespace

SonosLog::SonosLog() {
    {
        // Lines of an earlier capture are dropped before the handler goes in, so a test starts
        // with an empty list.
        const QMutexLocker lock(&logMutex);
        logLines.clear();
    }
    previousHandler = qInstallMessageHandler(captureMessage);
}

SonosLog::~SonosLog() {
    // Puts back the handler found at construction, so captures have to end in the reverse order of
    // any other handler change.
    qInstallMessageHandler(previousHandler);
}

QStringList SonosLog::lines() const {
    const QMutexLocker lock(&logMutex);
    // Returns a copy made under the lock, so callers can go through it while other threads keep
    // logging.
    return logLines;
}

bool SonosLog::contains(const QString &part) const {
    return count(part) > 0;
}

int SonosLog::count(const QString &part) const {
    const QStringList all = lines();
    // Counts lines, not occurrences: a line that contains part twice adds one.
    return int(
        std::count_if(all.begin(), all.end(), [&](const QString &line) { return line.contains(part); }));
}

} // namespace marlune::test
