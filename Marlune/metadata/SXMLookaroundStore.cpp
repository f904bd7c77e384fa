/*
 * Polls the look-around feed in one endless coroutine loop and replaces the whole entry map after
 * each reply that decodes. Data runs from refresh() through decodeLookAround() into nowPlaying_,
 * and entry() reads it back by turning a channel's name into a slug, the slug into an id and the
 * id into an entry. Both directions use the same idMap(), so an id missing there is neither kept
 * nor found. A request or decode that fails returns before nowPlaying_ is touched.
 */
#include "Marlune/metadata/SXMLookaroundStore.h"

#include "Marlune/model/CoreBridge.h"
#include "Marlune/model/LogoCache.h"

#include <QFile>
#include <QPointer>
#include <QSet>

#include <mutex>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The resource lives in a static library: nothing would pull it in without this call.
static void initChannelsResource() {
    // Must stay outside the namespace: the macro declares an external function, which inside
    // marlune::app would get a namespaced name and not link.
    Q_INIT_RESOURCE(sxm_channels);
}

namespace marlune::app {

namespace {

constexpr auto kRefreshInterval = 30s;

// Strict reads: a required key missing anywhere makes the whole reply undecodable.
const Json *optionalMember(const Json &object, const char *key) {
    // A JSON null counts as absent, so {"image": null} reads like {}. The pointer refers into the
    // parsed document and is valid only as long as that is.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

QString imageKey(const Json &holder) {
    // No image gives an empty text, but an image without a "url" text throws and so fails the
    // whole reply.
    const Json *image = optionalMember(holder, "image");
    if (!image) return {};
    return json::requireString(json::expectObject(*image, "image"), "url");
}

} // namespace

SXMLookaroundStore::SXMLookaroundStore(HttpClient &http, Clock &clock, const RuntimeConfig &config,
                                       std::optional<ChannelIdMap> idMap, QObject *parent)
    : QObject(parent), http_(http), clock_(clock), config_(config), idMapOverride_(std::move(idMap)) {}

void SXMLookaroundStore::startRefreshing() {
    // The flag is never cleared, so later calls cannot start a second loop beside the first.
    if (refreshing_) return;
    refreshing_ = true;
    // The task is dropped on purpose: a QCoro task starts at once and keeps running without its
    // handle.
    refreshLoop();
}

QCoro::Task<> SXMLookaroundStore::refreshLoop() {
    // Becomes null when the store is destroyed during a wait, which is how the loop ends.
    const QPointer<SXMLookaroundStore> self(this);
    while (self) {
        co_await refresh();
        // clock_ is a member, so the store must be known to exist before the next line reads it.
        if (!self) co_return;
        // The pause begins when the refresh has ended: a request of 5 s makes a round of 35 s. The
        // loop condition then checks the store again.
        co_await clock_.sleepFor(kRefreshInterval);
    }
}

QCoro::Task<> SXMLookaroundStore::refresh() {
    const QPointer<SXMLookaroundStore> self(this);
    // Read on every round. With an empty base the round ends without a request, and the loop goes
    // on.
    const QString base = config_.value(QLatin1String(kLookAroundBaseURL));
    const QUrl url(base + u"/playbackservices/v1/live/lookAround?entityIds=any"_s);
    if (base.isEmpty() || !url.isValid()) co_return;

    HttpRequest request{url};
    request.acceptAnyStatus = true;                  // the body decides, whatever the status
    request.redirects = HttpRequest::Redirects::Any; // a public feed: no login, no key
    const HttpResult result = co_await http_.send(request);
    // The store is tested first because everything below uses its members.
    if (!self || !result) co_return;

    const ChannelIdMap &map = idMap();
    // Iterating a QHash yields its values, so this is the set of channel ids, not of slugs.
    const QSet<QString> wanted(map.cbegin(), map.cend());
    auto entries = decodeLookAround(result->body, wanted);
    if (!entries) co_return;
    // Replaced, not merged: a channel that left the feed loses its entry. An empty map is a valid
    // answer and clears the store, while nullopt keeps the old entries.
    nowPlaying_ = std::move(*entries);
    Q_EMIT nowPlayingChanged();
}

std::optional<SXMLookaroundStore::EntryMap>
SXMLookaroundStore::decodeLookAround(const QByteArray &body, const QSet<QString> &wantedIds) {
    const auto parsed = json::parse(body);
    if (!parsed) return std::nullopt;
    EntryMap entries;
    // Every throw below ends in the one catch, so a single malformed channel discards the reply,
    // even if that channel is not wanted.
    try {
        const Json &root = json::expectObject(*parsed, "look-around reply");
        const Json &channels = json::requireObject(root, "channels");
        for (auto it = channels.begin(); it != channels.end(); ++it) {
            const Json &channel = json::expectObject(it.value(), "channel");
            const Json *cuts = optionalMember(channel, "cuts");
            const Json *shows = optionalMember(channel, "shows");
            if (cuts && !cuts->is_array()) throw DecodingError("cuts");
            if (shows && !shows->is_array()) throw DecodingError("shows");
            // Every cut and show must decode, also those that are not used.
            QString firstCutTitle, firstCutArtist, firstCutImage, firstShowName, firstShowImage;
            if (cuts) {
                for (std::size_t i = 0; i < cuts->size(); ++i) {
                    const Json &cut = json::expectObject((*cuts)[i], "cut");
                    const QString name = json::requireString(cut, "name");
                    const std::optional<QString> artist = json::optionalString(cut, "artistName");
                    const QString image = imageKey(cut);
                    if (i == 0) {
                        firstCutTitle = name;
                        firstCutArtist = artist.value_or(QString());
                        firstCutImage = image;
                    }
                }
            }
            if (shows) {
                for (std::size_t i = 0; i < shows->size(); ++i) {
                    const Json &show = json::expectObject((*shows)[i], "show");
                    const QString name = json::requireString(show, "name");
                    const QString image = imageKey(show);
                    if (i == 0) {
                        firstShowName = name;
                        firstShowImage = image;
                    }
                }
            }
            const QString id = QString::fromStdString(it.key());
            // Tested only after the channel was decoded, to keep the strict check over the whole
            // reply. With no wanted ids the result is an empty map, not nullopt.
            if (wantedIds.isEmpty() || !wantedIds.contains(id)) continue;
            // A channel with shows but no cuts has no current song and gets no entry.
            if (!cuts || cuts->empty()) continue;

            const bool hasShow = shows && !shows->empty();
            // The first show's image wins over the cut's; the cut's own image is the fallback.
            std::optional<QString> key;
            // Asks the JSON again because an empty firstShowImage could also mean that the show
            // has no image. A show without one leaves the choice to the cut.
            if (hasShow && optionalMember((*shows)[0], "image"))
                key = firstShowImage;
            else if (optionalMember((*cuts)[0], "image"))
                key = firstCutImage;

            SXMNowPlayingEntry entry{firstCutTitle, firstCutArtist, std::nullopt, std::nullopt};
            // When no absolute URL can be made, the entry is still kept, just without an image.
            if (key) entry.imageURL = absoluteImageURL(*key);
            if (hasShow) entry.showName = firstShowName;
            entries.insert(id, entry);
        }
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return entries;
}

std::optional<SXMNowPlayingEntry> SXMLookaroundStore::entry(const Channel &channel) const {
    const auto id = channelId(channel);
    if (!id) return std::nullopt;
    const auto it = nowPlaying_.constFind(*id);
    if (it == nowPlaying_.cend()) return std::nullopt;
    return *it;
}

std::optional<QString> SXMLookaroundStore::channelId(const Channel &channel) const {
    // The map is keyed by slug, so a name that yields none can have no id.
    const QString slug = LogoCache::xmSlug(channel.name);
    if (slug.isEmpty()) return std::nullopt;
    const ChannelIdMap &map = idMap();
    const auto it = map.constFind(slug);
    if (it == map.cend()) return std::nullopt;
    return *it;
}

const SXMLookaroundStore::ChannelIdMap &SXMLookaroundStore::idMap() const {
    // Both branches are lvalues of the same type, so a reference to the stored map is returned,
    // not a copy.
    return idMapOverride_ ? *idMapOverride_ : channelIdMap();
}

const SXMLookaroundStore::ChannelIdMap &SXMLookaroundStore::channelIdMap() {
    static ChannelIdMap map;
    static std::once_flag once;
    // Threads arriving during the first load wait for it. Afterwards the map is not changed, so
    // the returned reference can be read without a lock; a later change of the setting has no
    // effect.
    std::call_once(once, [] {
        initChannelsResource();
        const QString userFile = RuntimeConfig::shared().value(QLatin1String(kChannelsFile));
        // The user's file replaces the resource entirely; if it cannot be loaded the map is empty,
        // with no return to the bundled one.
        map = loadChannelIdMap(userFile.isEmpty() ? u":/sxm_channels.json"_s : userFile);
    });
    return map;
}

SXMLookaroundStore::ChannelIdMap SXMLookaroundStore::loadChannelIdMap(const QString &path) {
    // Needed here too, as this function can be called directly with a resource path.
    initChannelsResource();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto parsed = json::parse(file.readAll());
    if (!parsed || !parsed->is_object()) return {};
    ChannelIdMap map;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        // One value that is not a text empties the result: {"a": "1", "b": 2} gives no entries
        // rather than just "a".
        if (!it.value().is_string()) return {};
        map.insert(QString::fromStdString(it.key()), it.value().get<QString>());
    }
    return map;
}

std::optional<QString> SXMLookaroundStore::absoluteImageURL(const QString &relativeKey) {
    QString url;
    try {
        // A throwing core call is treated like an empty answer, so decodeLookAround() does not
        // lose its reply over one image.
        url = CoreBridge::typedCall<QString>("sxm.absoluteImageUrl", StringMap{{"relativeKey", relativeKey}});
    } catch (const std::exception &) {
        url.clear();
    }
    if (url.isEmpty()) return std::nullopt;
    return url;
}

} // namespace marlune::app

#include "moc_SXMLookaroundStore.cpp"
