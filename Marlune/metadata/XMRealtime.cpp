/*
 * Holds a server-sent event stream open, passes its feed events to the registered stores and
 * reconnects after a pause whenever it ends. The first registerStore() starts connectionLoop(),
 * which runs connectOnce() again and again; events travel from there through handleEvent() and
 * applyFeed() to XMPlaylistStore::apply(). The stores read connected() to decide whether to poll:
 * it turns true on "hello" and false once a connection attempt has returned. Stores are held as
 * weak pointers, so they may be deleted without unregistering.
 */
#include "Marlune/metadata/XMRealtime.h"

#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/model/APIError.h"
#include "Marlune/model/ServiceAuth.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcRealtime, "Realtime")

namespace marlune::app {

RandomSource systemRandomSource() {
    // Draws lie in [0, 1), the range backoffWait() and the stores' random pauses are computed
    // from.
    return [] { return QRandomGenerator::global()->generateDouble(); };
}

XMRealtime::XMRealtime(HttpClient &http, Clock &clock, const RuntimeConfig &config, RandomSource random,
                       QObject *parent)
    : QObject(parent), http_(http), clock_(clock), config_(config), random_(std::move(random)) {}

XMRealtime &XMRealtime::shared() {
    // Lives for the process: the stream stays open as long as the app runs.
    static HttpClient *http = new HttpClient();
    static XMRealtime *instance =
        new XMRealtime(*http, Clock::system(), RuntimeConfig::shared(), systemRandomSource());
    return *instance;
}

void XMRealtime::registerStore(XMPlaylistStore *store) {
    // Pointers to deleted stores have become null and are dropped before the lookup.
    registered_.removeAll(nullptr);
    if (!registered_.contains(store)) registered_.append(store);
    run();
}

void XMRealtime::run() {
    // The flag is not reset, so one loop serves the object for its whole life.
    if (running_) return;
    running_ = true;
    connectionLoop();
}

std::chrono::milliseconds XMRealtime::backoffWait(int failures, bool clean, double unit) {
    // [low, low + span) in whole milliseconds; the clamp keeps a draw near 1 inside the range.
    qint64 lowMs, spanMs;
    // After a clean end the wait is 250 to 1999 ms; a draw of 0.5 gives 250 + 875 = 1125 ms.
    if (clean) {
        lowMs = 250;
        spanMs = 1750;
    } else {
        // At least 1, because the shift below would be negative for 0.
        const int c = std::max(failures, 1);
        // Doubles with each failure: 3 failures give 2000 * 4 = 8000, hence a wait of 4000 to
        // 11999 ms. The sixth reaches 64000 and is cut to 60000; from the seventh on the factor
        // stays at 32, so a long outage cannot overflow the shift.
        const qint64 capMs = std::min<qint64>(2000 * (c < 7 ? qint64(1) << (c - 1) : 32), 60000);
        lowMs = capMs / 2;
        spanMs = capMs;
    }
    const qint64 offset = std::clamp<qint64>(qint64(std::floor(unit * double(spanMs))), 0, spanMs - 1);
    return std::chrono::milliseconds(lowMs + offset);
}

QCoro::Task<> XMRealtime::connectionLoop() {
    const QPointer<XMRealtime> self(this);
    int failures = 0;
    while (self) {
        const bool failed = co_await connectOnce();
        if (!self) co_return;
        // Done before the sleep, so the stores catch up and poll during the wait. It does nothing
        // if "hello" had not arrived.
        setConnected(false);
        failures = failed ? failures + 1 : 0;
        co_await clock_.sleepFor(backoffWait(failures, !failed, random_()));
    }
}

QCoro::Task<bool> XMRealtime::connectOnce() {
    const QPointer<XMRealtime> self(this);
    const QString base = config_.apiBaseURL();
    const QUrl url(base + u"/v1/events?mc=0&sxm=1"_s);
    // A missing base URL counts as a failure. The loop returns with growing pauses and reads the
    // configuration anew, so a URL set later is picked up.
    if (base.isEmpty() || !url.isValid()) co_return true;

    HttpRequest request{url};
    request.timeout = idleTimeout_;
    request.setHeader("Accept", "text/event-stream");
    authorizeAPIRequest(request, config_);

    qCInfo(lcRealtime, "SSE connecting to %s", qUtf8Printable(redactURL(url.toString())));
    // Through the client's redirect rule: the service key never follows a redirect elsewhere.
    QNetworkReply *reply = http_.openStream(request);
    if (!reply) co_return true;

    // Shared with the reply's handlers, which may outlive this frame by a queued event.
    struct State {
        bool statusChecked = false;
        bool badStatus = false;
        // Decides at the end whether a read error counts as a failure.
        bool byeSeen = false;
        SseEventReader reader; // holds at most one line and one event's data
    };
    const auto state = std::make_shared<State>();
    // Runs from two signals and once more after the stream has finished; the first call that finds
    // a status settles it, so the result is logged once. Without a status it changes nothing and a
    // later call tries again.
    const auto checkStatus = [state, reply] {
        if (state->statusChecked) return;
        const std::optional<int> status = HttpClient::answerStatus(reply);
        if (!status) return;
        state->statusChecked = true;
        if (*status != 200) {
            state->badStatus = true;
            qCCritical(lcRealtime, "SSE non-200 status: %ld", long(*status));
            // Queued: aborting here would finish the reply inside its own signal.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        qCInfo(lcRealtime, "SSE connected (200)");
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, checkStatus);
    QObject::connect(reply, &QNetworkReply::readyRead, this, [this, state, reply, checkStatus] {
        // The status has to be known before any bytes are read, or the body of an error answer
        // would be fed to the event reader.
        checkStatus();
        if (state->badStatus || state->reader.tooLong()) {
            // Empties the buffer while the queued abort is still pending.
            reply->readAll();
            return;
        }
        const bool fits = state->reader.feed(reply->readAll(), [&](SseEvent event) {
            // Noted here as well as in handleEvent(), because the flag belongs to this one
            // connection.
            if (event.name == u"bye"_s) state->byeSeen = true;
            handleEvent(event.name, event.data);
        });
        if (!fits) {
            qCCritical(lcRealtime, "SSE line longer than %ld bytes - dropping the stream",
                       long(kMaxSseLineBytes));
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });

    // The coroutine sleeps here for the life of the stream; the handlers above do the work in the
    // meantime.
    co_await qCoro(reply, &QNetworkReply::finished);
    // Comes before the check of self so the reply is released even when this object is gone.
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    if (!self) co_return true;
    if (HttpClient::refusedRedirect(reply)) {
        qCCritical(lcRealtime, "SSE redirect refused: the key goes to the service's own server only");
        co_return true;
    }
    // The reply can finish without either signal having settled the status, so it is looked up one
    // last time.
    checkStatus();
    if (!state->statusChecked || state->badStatus || state->reader.tooLong()) co_return true;
    // False means a clean end: it resets the failure count and gives the short wait.
    if (reply->error() == QNetworkReply::NoError) co_return false;
    // A read error right after "bye" is the service hanging up as announced.
    co_return !state->byeSeen;
}

void XMRealtime::handleEvent(const QString &name, const QString &data) {
    // Connected is set here and not on status 200, so the stores go on polling until the service
    // has greeted. "bye" leaves the flag alone; connectionLoop() clears it when the stream has
    // ended. Other event names are ignored.
    if (name == u"hello"_s) {
        qCInfo(lcRealtime, "SSE hello - realtime is primary, pollers stand down");
        setConnected(true);
    } else if (name == u"sxm_snapshot"_s) {
        applyFeed(data, true);
    } else if (name == u"sxm_update"_s) {
        applyFeed(data, false);
    } else if (name == u"bye"_s) {
        qCInfo(lcRealtime, "SSE bye - reconnecting");
    }
}

void XMRealtime::applyFeed(const QString &data, bool snapshot) {
    const auto entries = XMPlaylistStore::parseFeed(data);
    // A payload the core cannot read changes no store.
    if (!entries) return;
    for (XMPlaylistStore *store : liveStores())
        store->apply(*entries, snapshot);
}

void XMRealtime::setConnected(bool value) {
    // Without a change there is no signal and, above all, no new round of catch-up fetches after
    // repeated failures.
    if (value == connected_) return;
    // Must be cleared before the fetches below, which return at once while connected() is true.
    connected_ = value;
    Q_EMIT connectedChanged();
    if (value) return;
    // The stream went away: every store catches up at once instead of waiting for its next poll.
    for (XMPlaylistStore *store : liveStores()) {
        store->fetchBrowseFeed();
        // Works on a copy of the id, and is skipped for a store that follows no channel.
        if (const auto id = store->activeChannelId()) store->fetchChannelFeed(*id);
    }
}

QList<XMPlaylistStore *> XMRealtime::liveStores() {
    // After this the pointers copied below are not null. Callers loop over a separate list, so a
    // store registering during the loop does not disturb it.
    registered_.removeAll(nullptr);
    QList<XMPlaylistStore *> stores;
    for (const auto &store : std::as_const(registered_))
        stores.append(store.data());
    return stores;
}

} // namespace marlune::app

#include "moc_XMRealtime.cpp"
