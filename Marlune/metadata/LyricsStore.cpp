/*
 * Finds the lyrics of one song at a time and announces them through change signals. A request is
 * answered from the cache or starts a coroutine that asks the configured service first, then
 * Genius, then lyrics.ovh, stopping at the first lyrics or when the service says there are none.
 * Each new song or clear raises a generation number and replaces the cancel token; a coroutine
 * compares its number after each wait and leaves the state alone once it is outdated.
 */
#include "Marlune/metadata/LyricsStore.h"

#include "Marlune/metadata/GeniusLyrics.h"
#include "Marlune/model/ServiceAuth.h"

#include <QFuture>
#include <QPointer>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace marlune::app {

namespace {

// The service is asked first, so this is also how long it can hold up the other two sources.
constexpr auto kServiceTimeout = 8s;
constexpr auto kPageTimeout = 60s;
// Each matching hit can cost a page download, so only the first few are looked at.
constexpr int kMaxGeniusHits = 5;
constexpr auto kPageUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.0 Mobile/15E148 Safari/604.1";

// Song pages from this size on are read on a worker thread, so the window never waits for them.
constexpr qsizetype kOffThreadPageBytes = 64 * 1024;

// The lyrics of a song page's bytes; nothing when they are not UTF-8 or hold no lyrics.
std::optional<QString> lyricsOfPage(QByteArray body) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works when its result is converted to QString, so the type must be spelled out
    // here and hasError() asked only afterwards.
    const QString html = decoder(body);
    if (decoder.hasError()) return std::nullopt;
    return geniusPageText(html);
}

// A missing member and one of another type both give an empty string, which then fails the loose
// comparison.
QString textMember(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<QString>();
}

} // namespace

// Both references are kept and used by later requests, so they must outlive the store.
LyricsStore::LyricsStore(HttpClient &http, const RuntimeConfig &config, QObject *parent)
    : QObject(parent), http_(http), config_(config) {}

// Any other name, known or not, counts as lrclib.
LyricsStore::Source LyricsStore::sourceFromName(const QString &name) {
    if (name == u"genius"_s) return Source::genius;
    if (name == u"lyrics_ovh"_s) return Source::lyricsOvh;
    return Source::lrclib;
}

void LyricsStore::fetch(const QString &title, const std::optional<QString> &artist) {
    const QString wantedTitle = title.trimmed();
    const QString wantedArtist = artist.value_or(QString()).trimmed();
    if (wantedTitle.isEmpty()) {
        clear();
        return;
    }
    const QString key = wantedTitle.toLower() + u'|' + wantedArtist.toLower();
    // A repeated request for the same song does nothing, even if the first found no lyrics;
    // clear() or another song lifts this. " Hello" and "hello" without an artist share the key
    // "hello|".
    if (key == lastKey_) return;
    lastKey_ = key;
    // Raised before cancelling, so a lookup that wakes up because of the cancellation already
    // finds itself outdated.
    ++generation_;
    cancel_.cancel();
    cancel_ = CancelToken();

    if (const auto hit = cache_.constFind(key); hit != cache_.cend()) {
        // Also ends the loading state that a lookup cut off just now may have left on.
        publish(hit->first, hit->second);
        return;
    }
    // The previous song's lyrics go before the wait begins, so they are not shown for the new one.
    setLyrics(std::nullopt);
    setSource(std::nullopt);
    setLoading(true);
    lookup(wantedTitle, wantedArtist, key, generation_);
}

// Forgets the last key, so the same song can be requested again, but keeps the cache.
void LyricsStore::clear() {
    ++generation_;
    cancel_.cancel();
    cancel_ = CancelToken();
    lastKey_.clear();
    setLyrics(std::nullopt);
    setSource(std::nullopt);
    setLoading(false);
}

// The arguments are taken by value because the coroutine outlives the call that started it, and
// references would dangle after the first wait. Only lyrics that were found are cached, so a miss
// is looked up again when the song comes back.
QCoro::Task<> LyricsStore::lookup(QString title, QString artist, QString key, std::uint64_t generation) {
    const QPointer<LyricsStore> self(this);

    const ServiceAnswer answer = co_await fetchFromService(title, artist);
    // The pointer comes first: the store may have been destroyed during the wait, and current() is
    // a member.
    if (!self || !current(generation)) co_return;
    if (const auto *found = std::get_if<std::pair<QString, Source>>(&answer)) {
        cache_.insert(key, *found);
        publish(found->first, found->second);
        co_return;
    }
    // A definite no ends the search here. Only a failed request or an unreadable answer goes on to
    // the other sources.
    if (std::holds_alternative<NoLyrics>(answer)) {
        setLoading(false);
        co_return;
    }

    const auto genius = co_await fetchFromGenius(title, artist);
    if (!self || !current(generation)) co_return;
    if (genius) {
        cache_.insert(key, {*genius, Source::genius});
        publish(*genius, Source::genius);
        co_return;
    }

    const auto ovh = co_await fetchFromLyricsOvh(title, artist);
    // A lookup that was replaced meanwhile publishes nothing, not even isLoading: the newer
    // lookup owns it.
    if (!self || !current(generation)) co_return;
    if (ovh) {
        cache_.insert(key, {*ovh, Source::lyricsOvh});
        setLyrics(*ovh);
        setSource(Source::lyricsOvh);
    }
    // The last source has answered, so loading ends whether or not it had lyrics.
    setLoading(false);
}

// Sorts the outcome for lookup(): a 404 or an unusable address means no lyrics, while network
// errors, other statuses outside 200 to 299 and malformed bodies mean failure.
QCoro::Task<LyricsStore::ServiceAnswer> LyricsStore::fetchFromService(QString title, QString artist) {
    const QString base = config_.apiBaseURL();
    const QUrl url(base + u"/lyrics?title="_s + percentEncoded(title) + u"&artist="_s +
                       percentEncoded(artist),
                   QUrl::StrictMode);
    if (base.isEmpty() || !url.isValid()) co_return NoLyrics{};

    HttpRequest request{url};
    request.timeout = kServiceTimeout;
    request.acceptAnyStatus = true;
    authorizeAPIRequest(request, config_);
    const HttpResult result = co_await http_.send(request, cancel_);
    if (!result) co_return Failed{};
    if (result->status == 404) co_return NoLyrics{};
    if (result->status < 200 || result->status > 299) co_return Failed{};
    const auto parsed = json::parse(result->body);
    if (!parsed || !parsed->is_object()) co_return Failed{};
    // An answer that lacks either text counts as failed, so the other sources still get their
    // turn.
    try {
        const QString lyrics = json::requireString(*parsed, "lyrics");
        const QString source = json::requireString(*parsed, "source");
        co_return std::pair{lyrics, sourceFromName(source)};
    } catch (const std::exception &) {
        co_return Failed{};
    }
}

// Searches for title and artist together, then opens the pages of matching hits in order until one
// gives lyrics. The status is not looked at; an error answer is recognised by having no list of
// hits.
QCoro::Task<std::optional<QString>> LyricsStore::fetchFromGenius(QString title, QString artist) {
    const QPointer<LyricsStore> self(this);
    const CancelToken cancel = cancel_; // this lookup's token, also after a newer one began
    const QString base = config_.value(QLatin1String(kGeniusAPIBaseURL));
    const QString token = config_.value(QLatin1String(RuntimeConfig::kLyricsToken));
    if (base.isEmpty() || token.isEmpty()) co_return std::nullopt;
    QStringList parts{title};
    if (!artist.isEmpty()) parts.append(artist);
    const QUrl url(base + u"/search?q="_s + percentEncoded(parts.join(u' ')), QUrl::StrictMode);
    if (!url.isValid()) co_return std::nullopt;

    HttpRequest request{url};
    request.timeout = kPageTimeout;
    request.acceptAnyStatus = true;
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    const HttpResult result = co_await http_.send(request, cancel);
    if (!self || !result) co_return std::nullopt;

    const auto parsed = json::parse(result->body);
    if (!parsed || !parsed->is_object()) co_return std::nullopt;
    const auto response = parsed->find("response");
    if (response == parsed->end() || !response->is_object()) co_return std::nullopt;
    const auto hits = response->find("hits");
    if (hits == response->end() || !hits->is_array()) co_return std::nullopt;
    // One entry that is not an object rejects the whole answer before any page is requested,
    // whereas an entry without a usable result or address is merely skipped below.
    for (const Json &hit : *hits) {
        if (!hit.is_object()) co_return std::nullopt;
    }

    const std::size_t count = std::min<std::size_t>(hits->size(), kMaxGeniusHits);
    for (std::size_t i = 0; i < count; ++i) {
        const Json &hit = (*hits)[i];
        const auto found = hit.find("result");
        if (found == hit.end() || !found->is_object()) continue;
        if (!pickGeniusHit(*found, title, artist)) continue;
        const auto urlMember = found->find("url");
        if (urlMember == found->end() || !urlMember->is_string()) continue;
        const QUrl page(urlMember->get<QString>(), QUrl::StrictMode);
        // Only web pages: the address comes from outside.
        if (!page.isValid() || (page.scheme() != u"http"_s && page.scheme() != u"https"_s)) continue;
        const auto text = co_await fetchGeniusPage(page);
        // Stops a replaced lookup from downloading the pages of the remaining hits. The token is a
        // local copy, so it still tells about this lookup.
        if (!self || cancel.isCancelled()) co_return std::nullopt;
        // A page without lyrics is no failure; the next hit is tried.
        if (text) co_return text;
    }
    co_return std::nullopt;
}

// A hit without an artist name is passed on with an empty one, which is accepted only when no
// artist was asked for.
bool LyricsStore::pickGeniusHit(const Json &result, const QString &title, const QString &artist) {
    QString hitArtist;
    const auto primary = result.find("primary_artist");
    if (primary != result.end() && primary->is_object()) hitArtist = textMember(*primary, "name");
    return geniusHitMatches(textMember(result, "title"), hitArtist, title, artist);
}

QCoro::Task<std::optional<QString>> LyricsStore::fetchGeniusPage(QUrl pageURL) {
    HttpRequest request{pageURL};
    request.timeout = kPageTimeout;
    request.acceptAnyStatus = true;
    request.setHeader("User-Agent", kPageUserAgent);
    const HttpResult result = co_await http_.send(request, cancel_);
    if (!result) co_return std::nullopt;
    const QByteArray body = result->body;
    // A body of 65535 bytes is read right here, one of 65536 on the worker.
    if (body.size() < kOffThreadPageBytes) co_return lyricsOfPage(body);
    // A plain function and a copied argument: GCC 12 mishandles lambdas kept in coroutine frames.
    QFuture<std::optional<QString>> future = QtConcurrent::run(lyricsOfPage, body);
    // Nothing after this wait touches the store, so no check is needed that it still exists.
    std::optional<QString> text = co_await future;
    co_return text;
}

QCoro::Task<std::optional<QString>> LyricsStore::fetchFromLyricsOvh(QString title, QString artist) {
    const QString base = config_.value(QLatin1String(kLyricsOvhBaseURL));
    // The address is built from both names, so a song without an artist cannot be asked for here.
    if (artist.isEmpty() || title.isEmpty() || base.isEmpty()) co_return std::nullopt;
    const QUrl url(base + u"/v1/"_s + percentEncoded(artist) + u'/' + percentEncoded(title),
                   QUrl::StrictMode);
    if (!url.isValid()) co_return std::nullopt;

    HttpRequest request{url};
    request.timeout = kPageTimeout;
    request.acceptAnyStatus = true;
    const HttpResult result = co_await http_.send(request, cancel_);
    if (!result) co_return std::nullopt;
    const auto parsed = json::parse(result->body);
    if (!parsed || !parsed->is_object()) co_return std::nullopt;
    std::optional<QString> lyrics;
    try {
        lyrics = json::optionalString(*parsed, "lyrics");
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (!lyrics) co_return std::nullopt;
    const QString trimmed = lyrics->trimmed();
    // Lyrics of nothing but white space count as none, so they are neither cached nor shown.
    if (trimmed.isEmpty()) co_return std::nullopt;
    co_return trimmed;
}

// Loading is switched off last, so whoever reacts to isLoadingChanged finds lyrics and source
// complete. A slot on lyricsChanged can still see the previous source.
void LyricsStore::publish(const QString &lyrics, Source source) {
    setLyrics(lyrics);
    setSource(source);
    setLoading(false);
}

// The signal comes after the assignment and only on a real change, so slots read the new value and
// repeated clearing stays silent. The two setters below do the same.
void LyricsStore::setLyrics(std::optional<QString> lyrics) {
    if (lyrics == lyrics_) return;
    lyrics_ = std::move(lyrics);
    Q_EMIT lyricsChanged();
}

void LyricsStore::setSource(std::optional<Source> source) {
    if (source == source_) return;
    source_ = source;
    Q_EMIT sourceChanged();
}

void LyricsStore::setLoading(bool loading) {
    if (loading == isLoading_) return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

} // namespace marlune::app

#include "moc_LyricsStore.cpp"
