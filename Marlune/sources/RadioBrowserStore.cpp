/*
 * Loads stations from a radio directory over HTTP and publishes them as a channel list with
 * loading and error state. Searches and top lists both end in fetchStations, which decodes the
 * reply into RBStation records, filters them if asked, converts them to channels and replaces the
 * list in one step. A search first waits out a debounce and carries a cancel token, so a later
 * search can stop it. The station count is loaded separately and touches neither the loading flag
 * nor the error. The store may be destroyed while a request is pending, so members are used after
 * a wait only once a QPointer has shown it still exists.
 */
#include "Marlune/sources/RadioBrowserStore.h"

#include "Marlune/model/ErrorLog.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/sources/SourcesLog.h"

#include <QHash>
#include <QLocale>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

// The directory is not the user's provider, so its failures say what they are about.
const QString kDirectoryUnreachable =
    u"Can't reach the station directory.\nCheck your connection and try again."_s;
const QString kDirectoryError =
    u"The station directory could not be read right now.\nPlease try again in a moment."_s;

// Keys must be lower case, because shortCountry lowers the name before looking it up. The table is
// built on the first call and shared afterwards.
const QHash<QString, QString> &countryTable() {
    static const QHash<QString, QString> table{
        {u"the united states of america"_s, u"USA"_s},
        {u"united states of america"_s, u"USA"_s},
        {u"united states"_s, u"USA"_s},
        {u"the united kingdom of great britain and northern ireland"_s, u"UK"_s},
        {u"united kingdom of great britain and northern ireland"_s, u"UK"_s},
        {u"united kingdom"_s, u"UK"_s},
        {u"russian federation"_s, u"Russia"_s},
        {u"iran (islamic republic of)"_s, u"Iran"_s},
        {u"korea (the republic of)"_s, u"South Korea"_s},
        {u"korea, republic of"_s, u"South Korea"_s},
        {u"korea (the democratic people's republic of)"_s, u"North Korea"_s},
        {u"lao people's democratic republic"_s, u"Laos"_s},
        {u"syrian arab republic"_s, u"Syria"_s},
        {u"venezuela (bolivarian republic of)"_s, u"Venezuela"_s},
        {u"tanzania, united republic of"_s, u"Tanzania"_s},
        {u"bolivia (plurinational state of)"_s, u"Bolivia"_s},
        {u"micronesia (federated states of)"_s, u"Micronesia"_s},
        {u"taiwan, province of china"_s, u"Taiwan"_s},
    };
    return table;
}

// Tab and the Unicode space separators; line breaks are not horizontal space.
bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The result is a view into `text`, so the text behind it must outlive it.
QStringView trimHorizontal(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Takes the first three non-empty pieces, then trims them and drops the blank ones. Blank pieces
// count towards the three: "pop,,rock, ,jazz" picks "pop", "rock" and " ", and gives "pop · rock"
// without "jazz".
QString tagText(const QString &tags) {
    QStringList pieces;
    for (const QStringView piece : QStringView(tags).split(u',', Qt::SkipEmptyParts)) {
        if (pieces.size() >= 3) break;
        pieces.append(piece.toString());
    }
    QStringList kept;
    for (const QString &piece : std::as_const(pieces)) {
        const QStringView trimmed = trimHorizontal(piece);
        if (!trimmed.isEmpty()) kept.append(trimmed.toString());
    }
    return kept.join(u" \u00B7 "_s);
}

// Empty when the default locale names no territory; topVotes then asks for the worldwide list
// instead.
QString regionCode() {
    const QLocale::Territory territory = QLocale().territory();
    if (territory == QLocale::AnyTerritory) return {};
    return QLocale::territoryToCode(territory).toUpper();
}

} // namespace

// The require calls throw when their field is missing, and fetchStations decodes the array as a
// whole, so one station without a name or tags fails the entire load. The optional fields may be
// absent.
void from_json(const Json &j, RBStation &station) {
    json::expectObject(j, "station");
    station.stationuuid = json::requireString(j, "stationuuid");
    station.name = json::requireString(j, "name");
    station.url_resolved = json::optionalString(j, "url_resolved");
    station.url = json::optionalString(j, "url");
    station.favicon = json::requireString(j, "favicon");
    station.country = json::requireString(j, "country");
    station.tags = json::requireString(j, "tags");
    station.clickcount = json::optionalInt(j, "clickcount");
}

// The resolved address is preferred, and the plain one is used when it is absent or empty. Country
// "United States" with tags "pop,rock" gives the category "USA - pop · rock"; an empty part is
// left out together with its separator.
Channel RBStation::toChannel() const {
    QString streamURL;
    if (url_resolved && !url_resolved->isEmpty())
        streamURL = *url_resolved;
    else if (url)
        streamURL = *url;
    QStringList category;
    if (const QString country = RadioBrowserStore::shortCountry(this->country); !country.isEmpty())
        category.append(country);
    if (const QString tagLine = tagText(tags); !tagLine.isEmpty()) category.append(tagLine);
    return Channel{u"rb-"_s + stationuuid, name, favicon, category.join(u" - "_s), streamURL};
}

RadioBrowserStore::RadioBrowserStore(HttpClient &http, Clock &clock, QString baseURL, QObject *parent)
    : QObject(parent), http_(http), clock_(clock), baseURL_(std::move(baseURL)) {}

// Trailing slashes go because the request paths begin with one. A setting that is missing or made
// of slashes alone ends up empty and selects the default.
QString RadioBrowserStore::baseURL(const RuntimeConfig &config) {
    QString configured = config.value(QLatin1String(kBaseURLKey));
    while (configured.endsWith(u'/'))
        configured.chop(1);
    return configured.isEmpty() ? QLatin1String(kDefaultBaseURL) : configured;
}

// The lookup ignores case, so "UNITED KINGDOM" becomes "UK"; a name not in the table comes back
// unchanged, in its own case.
QString RadioBrowserStore::shortCountry(const QString &country) {
    return countryTable().value(country.toLower(), country);
}

// `month` counts from 1 to 12. Outside November and December, stations with "christmas" anywhere
// in their tags are removed; the station name is not looked at. Removal comes before the cut to
// `limit`, so later stations can move up into the freed places.
QList<RBStation> RadioBrowserStore::filterSeasonal(QList<RBStation> stations, int limit, int month) {
    const qsizetype given = stations.size();
    const bool holiday = month == 11 || month == 12;
    if (!holiday) {
        stations.removeIf([](const RBStation &s) { return s.tags.toLower().contains(u"christmas"_s); });
    }
    // The lower bound of 0 matters for a negative limit, which is below any size and would
    // otherwise reach resize.
    if (stations.size() > limit) stations.resize(qMax(0, limit));
    qCInfo(lcSources).noquote() << u"[RadioBrowser] decoded=%1 filtered=%2 (month=%3 holiday=%4)"_s.arg(given)
                                       .arg(stations.size())
                                       .arg(month)
                                       .arg(holiday ? u"yes"_s : u"no"_s);
    return stations;
}

void RadioBrowserStore::search(const QString &query) {
    // A search replaces only the search before it; a list load started elsewhere runs on.
    searchCancel_.cancel();
    // The running task holds the old token. The new search needs a fresh one, or it would stop at
    // its own check after the debounce.
    searchCancel_ = CancelToken();
    // The task is not awaited: search returns while the debounce is still running, and the result
    // arrives through the signals.
    searchTask(query.trimmed(), searchCancel_);
}

// Typing "a" and then "ab" within the debounce sends one request: the first task wakes up, finds
// its token cancelled and ends before fetching. The arguments are held by value because the caller
// has returned by then.
QCoro::Task<> RadioBrowserStore::searchTask(QString query, CancelToken cancel) {
    const QPointer<RadioBrowserStore> self(this);
    co_await clock_.sleepFor(kSearchDebounce);
    if (!self || cancel.isCancelled()) co_return; // a later search won
    // Clearing the search box brings back the popular list, under the same token, so typing again
    // can still cancel it.
    if (query.isEmpty()) {
        co_await topVotes(kPopularLimit, cancel);
        co_return;
    }
    // Strictly encoded, so "R&B" searches for "R&B" instead of ending the name at "&".
    co_await fetchStations(u"/json/stations/search?name="_s + percentEncoded(query) +
                               u"&limit=50&hidebroken=true&order=clickcount&reverse=true"_s,
                           {}, cancel);
}

QCoro::Task<> RadioBrowserStore::loadTopVotes(int limit) {
    // Never cancelled: a search does not stop the list view's load, the later answer wins.
    co_await topVotes(limit, CancelToken());
}

QCoro::Task<> RadioBrowserStore::topVotes(int limit, CancelToken cancel) {
    const QString region = regionCode();
    qCInfo(lcSources).noquote() << u"[RadioBrowser] loadTopVotes called (cc=%1)"_s.arg(
        region.isEmpty() ? u"nil"_s : region);
    // Without a region the directory's click ranking is used as it comes, with no seasonal filter
    // and no extra stations requested.
    if (region.isEmpty()) {
        co_await fetchStations(u"/json/stations/topclick/"_s + QString::number(limit), {}, cancel);
        co_return;
    }
    // Local time decides the month, so the holiday season starts and ends by the user's calendar.
    const int month = clock_.now().toLocalTime().date().month();
    // Thirty more than `limit` are requested to make up for stations the filter removes. With a
    // limit of 100, 130 are requested; if 12 are seasonal, 118 remain and are cut to 100. The
    // filter captures plain values, not the store.
    co_await fetchStations(
        u"/json/stations/search?countrycode="_s + region +
            u"&order=votes&reverse=true&hidebroken=true&limit="_s + QString::number(limit + 30),
        [limit, month](QList<RBStation> stations) {
            return filterSeasonal(std::move(stations), limit, month);
        },
        cancel);
}

// `path` must start with "/" and be encoded already, since strict parsing makes the URL invalid
// instead of repairing it.
HttpRequest RadioBrowserStore::request(const QString &path) const {
    HttpRequest request{QUrl(baseURL_ + path, QUrl::StrictMode)};
    request.timeout = kTimeout;
    request.acceptAnyStatus = true; // the status is not examined: whatever body arrives is decoded
    request.setHeader("User-Agent", kUserAgent);
    request.redirects = HttpRequest::Redirects::Any; // a public directory: no login to protect
    return request;
}

QCoro::Task<> RadioBrowserStore::fetchStations(QString path, PostFilter postFilter, CancelToken cancel) {
    const HttpRequest req = request(path);
    // Leaving before setLoading(true) matters: nothing after this return would switch the loading
    // flag off again.
    if (!req.url.isValid() || req.url.host().isEmpty()) co_return;
    const QPointer<RadioBrowserStore> self(this);
    setLoading(true);
    // The old error goes as soon as a new load starts, while the old list stays until a new one
    // has been decoded.
    setError(std::nullopt);

    const HttpResult reply = co_await http_.send(req, cancel);
    // Must come before any use of a member, including setLoading: the store may have been
    // destroyed during the wait.
    if (!self) co_return;
    // A newer search replaced this one: nothing of it is shown, but it is no longer loading.
    if (cancel.isCancelled()) {
        setLoading(false);
        co_return;
    }
    QString failure;
    QString userText;
    if (!reply) {
        failure = reply.error().message();
        // A failure of the HttpStatus kind means the directory did answer, so the text does not
        // blame the connection.
        userText =
            reply.error().kind == HttpError::Kind::HttpStatus ? kDirectoryError : kDirectoryUnreachable;
    } else {
        // An error page sent with any status also arrives here and fails in the parser or at the
        // array check, giving the directory error text.
        try {
            const Json doc = json::parseOrThrow(reply->body);
            if (!doc.is_array()) throw DecodingError("expected an array of stations");
            QList<RBStation> decoded;
            for (const Json &item : doc)
                decoded.append(item.get<RBStation>());
            if (postFilter) decoded = postFilter(std::move(decoded));
            QList<Channel> channels;
            channels.reserve(decoded.size());
            for (const RBStation &station : std::as_const(decoded))
                channels.append(station.toChannel());
            // Assigned only after every station has been decoded and converted, so a failure part
            // way leaves the previous list in place. An empty array counts as success and clears
            // the list.
            stations_ = std::move(channels);
            Q_EMIT stationsChanged();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
            userText = kDirectoryError;
        }
    }
    // The user sees the general text, while the technical reason goes to the logs.
    if (!failure.isEmpty()) {
        setError(userText);
        qCInfo(lcSources).noquote() << u"[RadioBrowser] fetch failed at %1: %2"_s.arg(path, failure);
        ErrorLog::shared().log(u"radio"_s, u"error"_s, u"radio-browser fetch failed: "_s + failure);
    }
    // Cleared last, so whoever reacts to the end of loading already finds the new list or the
    // error in place.
    setLoading(false);
}

// A count above 0 is kept and not requested again. After a failure or an answer of 0, the next
// call tries again. Failures are only logged and do not appear in the error property.
QCoro::Task<> RadioBrowserStore::loadStats() {
    if (stationCount_ > 0) co_return;
    const HttpRequest req = request(u"/json/stats"_s);
    if (!req.url.isValid() || req.url.host().isEmpty()) co_return;
    const QPointer<RadioBrowserStore> self(this);
    const HttpResult reply = co_await http_.send(req);
    if (!self) co_return;
    QString failure;
    if (!reply) {
        failure = reply.error().message();
    } else {
        const auto doc = json::parse(reply->body);
        // Stays empty when the body is not a JSON object or the field is missing or unreadable;
        // these cases share one log message below.
        std::optional<std::int64_t> count;
        try {
            if (doc && doc->is_object()) count = json::optionalInt(*doc, "stations");
        } catch (const std::exception &) {
        }
        if (!count) {
            failure = u"stats body has no station count"_s;
        } else if (stationCount_ != int(*count)) {
            stationCount_ = int(*count);
            Q_EMIT stationCountChanged();
        }
    }
    if (!failure.isEmpty())
        qCInfo(lcSources).noquote() << u"[RadioBrowser] stats fetch failed: %1"_s.arg(failure);
}

// Signals only on a real change, and after the member is set, so a slot that reads the property
// gets the new value.
void RadioBrowserStore::setLoading(bool loading) {
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

// Clearing an error that is not set is silent, so fetchStations can do it at the start of each
// load.
void RadioBrowserStore::setError(std::optional<QString> error) {
    if (error_ == error) return;
    error_ = std::move(error);
    Q_EMIT errorChanged();
}

} // namespace marlune::app

#include "moc_RadioBrowserStore.cpp"
