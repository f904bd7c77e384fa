/*
 * Keeps a map of now-playing entries up to date with two polling coroutines, one for the whole
 * feed and one for the followed channel. Results reach the map through apply() or, for a single
 * channel, directly in fetchChannel(), and XMRealtime calls apply() too with what the event stream
 * pushes. While the stream is connected the loops go on turning but their fetches return at once,
 * so polling resumes without a restart. The store may be deleted while a coroutine is suspended,
 * so members may be touched after a co_await only once the QPointer has been checked.
 */
#include "Marlune/metadata/XMPlaylistStore.h"

#include "Marlune/model/CoreBridge.h"
#include "Marlune/model/ServiceAuth.h"

#include <QPointer>
#include <QUrl>

#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace marlune::app {

namespace {

// Much longer than the pauses between polls, but requests of one loop do not pile up: it waits for
// its fetch to end before it sleeps.
constexpr auto kFeedTimeout = 60s;

} // namespace

XMPlaylistStore::XMPlaylistStore(HttpClient &http, Clock &clock, const RuntimeConfig &config,
                                 XMRealtime &realtime, RandomSource random, QObject *parent)
    : QObject(parent), http_(http), clock_(clock), config_(config), realtime_(realtime),
      random_(std::move(random)) {}

void XMPlaylistStore::startBrowsePolling() {
    // Comes before the guard, so repeated calls register again; XMRealtime keeps a store once
    // however often it is passed.
    realtime_.registerStore(this);
    if (browsing_) return;
    browsing_ = true;
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without it.
    browseLoop();
}

void XMPlaylistStore::setActiveChannel(const std::optional<QString> &channelId) {
    if (channelId == activeChannelId_) return;
    // Raised before the cancel, so a loop woken by its cancelled request already finds its number
    // outdated.
    ++activeGeneration_;
    activeCancel_.cancel();
    // The old token stays cancelled, so the next loop needs a new one.
    activeCancel_ = CancelToken();
    activeChannelId_ = channelId;
    if (!channelId) return;
    activeLoop(*channelId, activeGeneration_);
}

std::chrono::milliseconds XMPlaylistStore::randomPause(double minSeconds, double maxSeconds) const {
    // With limits 3 and 5, a draw of 0.25 gives 3.5 seconds, returned as 3500 ms.
    const double seconds = minSeconds + random_() * (maxSeconds - minSeconds);
    return std::chrono::milliseconds(static_cast<qint64>(seconds * 1000.0));
}

QCoro::Task<> XMPlaylistStore::browseLoop() {
    const QPointer<XMPlaylistStore> self(this);
    while (self) {
        co_await fetchBrowseFeed();
        if (!self) co_return;
        co_await clock_.sleepFor(randomPause(28.0, 32.0));
    }
}

// The id is taken by value because the coroutine outlives the caller's argument. Comparing
// generations rather than ids matters when switching from A to B and back to A: the first loop
// holds 1 while the current number is 3, so it ends instead of polling A alongside the new loop.
QCoro::Task<> XMPlaylistStore::activeLoop(QString channelId, std::uint64_t generation) {
    const QPointer<XMPlaylistStore> self(this);
    while (self && generation == activeGeneration_) {
        co_await fetchChannel(channelId, activeCancel_);
        if (!self || generation != activeGeneration_) co_return;
        co_await clock_.sleepFor(randomPause(3.0, 5.0));
    }
}

QCoro::Task<> XMPlaylistStore::fetchBrowseFeed() {
    const QPointer<XMPlaylistStore> self(this);
    if (realtime_.connected()) co_return;
    const QString base = config_.apiBaseURL();
    const QUrl url(base + u"/sxm/now-playing"_s);
    // The base is tested separately because the path alone would still be a valid relative URL.
    if (base.isEmpty() || !url.isValid()) co_return;

    HttpRequest request{url};
    request.timeout = kFeedTimeout;
    request.acceptAnyStatus = true; // the core decides whether the body is a feed
    authorizeAPIRequest(request, config_);
    const HttpResult result = co_await http_.send(request);
    if (!self || !result) co_return;
    auto entries = parseFeed(QString::fromUtf8(result->body));
    if (!entries) co_return;
    // The body covers the whole feed, so it is applied as a snapshot and channels missing from it
    // drop out of the map.
    apply(*entries, true);
}

QCoro::Task<> XMPlaylistStore::fetchChannelFeed(QString channelId) {
    // Uses a token of its own, so a later change of the followed channel does not stop this fetch.
    co_await fetchChannel(std::move(channelId), CancelToken());
}

QCoro::Task<> XMPlaylistStore::fetchChannel(QString channelId, CancelToken cancel) {
    const QPointer<XMPlaylistStore> self(this);
    if (realtime_.connected()) co_return;
    const QString base = config_.apiBaseURL();
    // One path segment, whatever the id holds.
    const QUrl url(base + u"/sxm/now-playing/"_s + percentEncoded(channelId), QUrl::StrictMode);
    if (base.isEmpty() || channelId.isEmpty() || !url.isValid()) co_return;

    HttpRequest request{url};
    request.timeout = kFeedTimeout;
    request.acceptAnyStatus = true;
    authorizeAPIRequest(request, config_);
    const HttpResult result = co_await http_.send(request, cancel);
    // An answer may arrive although the channel has changed meanwhile; it is dropped here.
    if (!self || !result || cancel.isCancelled()) co_return;
    // Needed because acceptAnyStatus lets error answers through. The channel's previous entry
    // stays in the map.
    if (result->status == 404) co_return;
    auto entry = decode<XMFeedEntry>(result->body);
    if (!entry) co_return;
    // Stored under the entry's own id: the service may answer for a differently spelled request.
    nowPlaying_.insert(entry->channelId, *entry);
    // hasLoaded_ is left alone, since one channel does not make a loaded feed.
    Q_EMIT nowPlayingChanged();
}

void XMPlaylistStore::apply(const EntryMap &entries, bool snapshot) {
    EntryMap next;
    if (snapshot) {
        next = entries;
        // The close poll's entry of the followed channel is fresher than a browse snapshot.
        if (activeChannelId_) {
            const auto current = nowPlaying_.constFind(*activeChannelId_);
            // Also keeps the followed channel when the snapshot does not list it.
            if (current != nowPlaying_.cend()) next.insert(*activeChannelId_, *current);
        }
    } else {
        next = nowPlaying_;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            next.insert(it.key(), it.value());
    }
    nowPlaying_ = std::move(next);
    // Both members are set before the signals go out, so handlers read the new state.
    hasLoaded_ = true;
    Q_EMIT nowPlayingChanged();
    Q_EMIT hasLoadedChanged();
}

std::optional<XMPlaylistStore::EntryMap> XMPlaylistStore::parseFeed(const QString &body) {
    // Uses no store state, which lets XMRealtime parse an event once and hand the result to
    // several stores.
    try {
        const auto parsed = CoreBridge::typedCall<std::map<std::string, XMFeedEntry>>(
            "xm.parseFeed", StringMap{{"body", body}});
        EntryMap entries;
        for (const auto &[id, entry] : parsed)
            entries.insert(QString::fromStdString(id), entry);
        return entries;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace marlune::app

#include "moc_XMPlaylistStore.cpp"
