// FriendsStore's live updates: the following poll, the presence heartbeat and the event stream.

#include "Marlune/friends/FriendsLog.h"
#include "Marlune/friends/FriendsStore.h"
#include "Marlune/friends/FriendsText.h"
#include "Marlune/friends/StoppableSleep.h"
#include "Marlune/metadata/SseLineReader.h"
#include "Marlune/model/APIError.h"
#include "Marlune/model/CoreBridge.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace marlune::app {

Q_LOGGING_CATEGORY(lcFriends, "Friends")

namespace {

constexpr std::chrono::milliseconds kStreamRetryBase = 5s;
constexpr std::chrono::milliseconds kStreamRetryCap = 300s;

QString redactedDeviceId(const QString &id) {
    try {
        return CoreBridge::typedCall<QString>("redact.deviceId", StringMap{{"id", id}});
    } catch (const std::exception &) {
        return u"<none>"_s;
    }
}

void abortUnfinished(QNetworkReply *reply) {
    if (reply && !reply->isFinished()) reply->abort();
}

QString presenceTitle(const std::optional<friends::Presence> &presence) {
    return presence ? presence->songTitle : u"nil"_s;
}

} // namespace

QString firstPresenceTitle(const QList<friends::FollowedUser> &following) {
    return following.isEmpty() ? u"nil"_s : presenceTitle(following.front().presence);
}

void FriendsStore::startLoops() {
    if (!streamStarted_ && deviceId_) {
        streamStarted_ = true;
        eventStreamLoop(*deviceId_);
    }
    if (!pollStarted_) {
        pollStarted_ = true;
        pollLoop();
    }
    if (!heartbeatStarted_) {
        heartbeatStarted_ = true;
        heartbeatLoop();
    }
}

// Each loop reads the store only while `stop` is not cancelled: the destructor cancels it and
// may resume a loop from inside itself.
QCoro::Task<> FriendsStore::pollLoop() {
    const CancelToken stop = stop_;
    Clock &clock = clock_;
    while (!stop.isCancelled()) {
        co_await refreshFollowing();
        if (stop.isCancelled()) co_return;
        co_await StoppableSleep(clock, kPollInterval, stop);
    }
}

QCoro::Task<> FriendsStore::heartbeatLoop() {
    const CancelToken stop = stop_;
    Clock &clock = clock_;
    while (!stop.isCancelled()) {
        co_await StoppableSleep(clock, kHeartbeatInterval, stop);
        if (stop.isCancelled()) co_return;
        // Nothing until a presence was handed over while sharing was on.
        if (presenceOptIn_ && lastChannel_) co_await postPresence(*lastChannel_, lastTitle_, lastArtist_);
    }
}

std::chrono::milliseconds FriendsStore::streamRetryDelay(int failures) {
    if (failures <= 1) return kStreamRetryBase;
    // 5 s doubled per failure after the first; the cap is reached long before the shift overflows.
    const int doublings = std::min(failures - 1, 16);
    return std::min(std::chrono::milliseconds(kStreamRetryBase.count() << doublings), kStreamRetryCap);
}

QCoro::Task<> FriendsStore::eventStreamLoop(QString deviceId) {
    const CancelToken stop = stop_;
    Clock &clock = clock_;
    int failures = 0;
    while (!stop.isCancelled()) {
        const bool connected = co_await runEventStream(deviceId);
        if (stop.isCancelled()) co_return;
        failures = connected ? 0 : failures + 1;
        co_await StoppableSleep(clock, streamRetryDelay(failures), stop);
    }
}

QCoro::Task<bool> FriendsStore::runEventStream(QString deviceId) {
    const CancelToken stop = stop_;
    std::optional<HttpRequest> request = client_.eventStreamRequest(deviceId);
    if (!request) co_return false;
    request->timeout = streamIdleTimeout_;

    qCInfo(lcFriends, "SSE connecting to %s",
           qUtf8Printable(redactURL(request->url.toString(QUrl::FullyEncoded))));
    // Through the client's redirect rule: the service key never follows a redirect elsewhere.
    QNetworkReply *reply = http_.openStream(*request);
    if (!reply) co_return false;

    // One run's state, shared with the reply's handlers.
    struct Run {
        bool answered = false; // the status line arrived
        bool connected = false;
        SseEventReader reader; // holds at most one event's type and data
    };
    const auto run = std::make_shared<Run>();
    const auto checkStatus = [run, reply] {
        if (run->answered) return;
        const std::optional<int> status = HttpClient::answerStatus(reply);
        if (!status) return;
        run->answered = true;
        if (*status != 200) {
            qCCritical(lcFriends, "SSE non-200 status: %ld", long(*status));
            // Queued: the body is not read, and aborting inside the reply's own signal is unsafe.
            QMetaObject::invokeMethod(
                reply, [reply] { abortUnfinished(reply); }, Qt::QueuedConnection);
            return;
        }
        run->connected = true;
        qCInfo(lcFriends, "SSE connected (200)");
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, checkStatus);
    connect(reply, &QNetworkReply::readyRead, this, [this, run, reply, checkStatus] {
        checkStatus();
        const QByteArray bytes = reply->readAll();
        if (!run->connected || run->reader.tooLong()) return;
        // Each event is applied before the next line is read.
        const bool fits =
            run->reader.feed(bytes, [this](SseEvent event) { handleFriendsEvent(event.name, event.data); });
        if (!fits) {
            qCCritical(lcFriends, "SSE line longer than %ld bytes - dropping the stream",
                       long(kMaxSseLineBytes));
            QMetaObject::invokeMethod(
                reply, [reply] { abortUnfinished(reply); }, Qt::QueuedConnection);
        }
    });
    const int subscription =
        stop.subscribe([reply = QPointer<QNetworkReply>(reply)] { abortUnfinished(reply); });

    co_await qCoro(reply, &QNetworkReply::finished);
    stop.unsubscribe(subscription);
    reply->deleteLater();
    if (stop.isCancelled()) co_return false;
    if (HttpClient::refusedRedirect(reply)) {
        qCCritical(lcFriends, "SSE redirect refused: the key goes to the service's own server only");
        co_return false;
    }
    checkStatus();
    // A stream that broke or ended after its 200 still counts as connected, unless it sent more
    // than a line may hold.
    co_return run->connected && !run->reader.tooLong();
}

void FriendsStore::handleFriendsEvent(const QString &type, const QString &data) {
    qCInfo(lcFriends, "SSE event: type=%s dataLen=%ld", qUtf8Printable(type),
           long(friends::graphemeCount(data)));
    if (type == u"snapshot") {
        const auto snapshot = friends::decodeReply<friends::FollowingReply>(data.toUtf8());
        if (!snapshot) {
            qCCritical(lcFriends, "SSE snapshot decode FAILED: %s",
                       qUtf8Printable(snapshot.failure().description()));
            return;
        }
        applyFollowing(*snapshot);
        qCInfo(lcFriends, "SSE snapshot OK: %ld friends, %ld followers, first presence=%s",
               long(following_.size()), long(followerCount_), qUtf8Printable(firstPresenceTitle(following_)));
    } else if (type == u"presence") {
        const auto user = friends::decodeReply<friends::FollowedUser>(data.toUtf8());
        if (!user) {
            qCCritical(lcFriends, "SSE presence decode FAILED: %s",
                       qUtf8Printable(user.failure().description()));
            return;
        }
        QList<FollowedUser> next = following_;
        const auto same = std::find_if(next.begin(), next.end(),
                                       [&](const FollowedUser &u) { return u.deviceId == user->deviceId; });
        if (same != next.end())
            *same = *user;
        else
            next.append(*user);
        setFollowing(std::move(next));
        qCInfo(lcFriends, "SSE presence OK: device=%s presence=%s",
               qUtf8Printable(redactedDeviceId(user->deviceId)),
               qUtf8Printable(presenceTitle(user->presence)));
    }
}

} // namespace marlune::app
