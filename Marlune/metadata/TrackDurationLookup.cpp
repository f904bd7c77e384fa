/*
 * Searches for a song's length and cover and keeps both in maps under one normalised key. lookup()
 * admits a key once, run() moves it from inFlight_ to resolved_ and stores what search() found,
 * and the getters only read the maps without starting a search. The signals carry no key, so
 * listeners read their own song again. The maps have no lock, so all calls belong on one thread.
 */
#include "Marlune/metadata/TrackDurationLookup.h"

#include "Marlune/model/JsonCoding.h"

#include <QPointer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace marlune::app {

namespace {

constexpr auto kSearchTimeout = 8s;

} // namespace

std::optional<QString> songKey(const QString &title, const std::optional<QString> &artist) {
    // "Blue Sky " by "The Band" becomes "blue sky|the band". A missing artist and an empty one
    // both give "blue sky|".
    const QString t = title.trimmed().toLower();
    if (t.isEmpty()) return std::nullopt;
    return t + u'|' + artist.value_or(QString()).trimmed().toLower();
}

TrackDurationLookup::TrackDurationLookup(HttpClient &http, const RuntimeConfig &config, QObject *parent)
    : QObject(parent), http_(http), config_(config) {}

TrackDurationLookup &TrackDurationLookup::shared() {
    // Neither object is ever deleted, so the reference the lookup holds to the client stays valid
    // until the process ends.
    static HttpClient *http = new HttpClient();
    static TrackDurationLookup *instance = new TrackDurationLookup(*http, RuntimeConfig::shared());
    return *instance;
}

void TrackDurationLookup::lookup(const QString &title, const std::optional<QString> &artist) {
    const auto key = songKey(title, artist);
    if (!key || resolved_.contains(*key) || inFlight_.contains(*key)) return;
    if (durations_.contains(*key) && artworks_.contains(*key)) return;
    // Must come before run(), which starts at once and may finish without waiting, for example
    // when no base URL is set. Inserted afterwards, the key would stay in flight for good.
    inFlight_.insert(*key);
    // The search gets the trimmed text in its original case; only the key is lower-cased.
    run(*key, title.trimmed(), artist.value_or(QString()).trimmed());
}

std::optional<double> TrackDurationLookup::duration(const QString &title,
                                                    const std::optional<QString> &artist) const {
    const auto key = songKey(title, artist);
    if (!key) return std::nullopt;
    const auto it = durations_.constFind(*key);
    if (it == durations_.cend()) return std::nullopt;
    return *it;
}

std::optional<QString> TrackDurationLookup::artworkURL(const QString &title,
                                                       const std::optional<QString> &artist) const {
    const auto key = songKey(title, artist);
    if (!key) return std::nullopt;
    const auto it = artworks_.constFind(*key);
    if (it == artworks_.cend()) return std::nullopt;
    return *it;
}

QCoro::Task<> TrackDurationLookup::run(QString key, QString title, QString artist) {
    const QPointer<TrackDurationLookup> self(this);
    const auto [seconds, artwork] = co_await search(title, artist);
    // The object may have been destroyed during the search, and everything below touches its
    // members.
    if (!self) co_return;
    inFlight_.remove(key);
    // Marked before the signals, so a slot that calls lookup() for this song returns at once. An
    // empty result is marked as well.
    resolved_.insert(key);
    if (seconds) {
        durations_.insert(key, *seconds);
        Q_EMIT durationsChanged();
    }
    if (artwork && !artwork->isEmpty()) {
        artworks_.insert(key, *artwork);
        Q_EMIT artworksChanged();
    }
}

QCoro::Task<std::pair<std::optional<double>, std::optional<QString>>>
TrackDurationLookup::search(QString title, QString artist) {
    const std::pair<std::optional<double>, std::optional<QString>> nothing;
    QStringList parts;
    // Empty parts are left out, so a song without an artist is searched by its title alone, with
    // no stray space.
    if (!artist.isEmpty()) parts.append(artist);
    if (!title.isEmpty()) parts.append(title);
    const QString term = parts.join(u' ');
    const QString base = config_.value(QLatin1String(kMusicSearchBaseURL));
    if (term.isEmpty() || base.isEmpty()) co_return nothing;
    // The term is encoded first because strict mode does not repair a malformed address but leaves
    // the QUrl invalid.
    const QUrl url(base + u"/search?term="_s + percentEncoded(term) + u"&entity=song&limit=1"_s,
                   QUrl::StrictMode);
    if (!url.isValid()) co_return nothing;

    const HttpResult result = co_await http_.get(url, {}, kSearchTimeout);
    if (!result || result->status < 200 || result->status > 299) co_return nothing;
    const auto parsed = json::parse(result->body);
    if (!parsed || !parsed->is_object()) co_return nothing;
    const auto results = parsed->find("results");
    if (results == parsed->end() || !results->is_array() || results->empty()) co_return nothing;
    const Json &first = (*results)[0];
    if (!first.is_object()) co_return nothing;

    std::pair<std::optional<double>, std::optional<QString>> found;
    try {
        // 215000 ms becomes 215.0 s. Zero or a negative length counts as unknown, while the
        // artwork can still be used.
        if (const auto millis = json::optionalInt(first, "trackTimeMillis"); millis && *millis > 0) {
            found.first = double(*millis) / 1000.0;
        }
        if (auto art = json::optionalString(first, "artworkUrl100")) {
            // The size is part of the address, so ".../100x100bb.jpg" becomes ".../600x600bb.jpg";
            // an address without that text is kept as it is.
            found.second = art->replace(u"100x100"_s, u"600x600"_s);
        }
    } catch (const std::exception &) {
        // A throw while reading the artwork also drops a length already found.
        co_return nothing;
    }
    co_return found;
}

} // namespace marlune::app

#include "moc_TrackDurationLookup.cpp"
