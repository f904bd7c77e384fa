/*
 * Talks to the account service and to a media server over HTTP and turns their JSON replies into
 * servers, libraries, albums and tracks. Signing in runs from createPin through webSignInURL to
 * pollPin; the token then feeds discoverServer, which finds the base address that the library
 * calls take. Apart from the PIN request and the reachability probe, requests go through
 * fetchBody, which picks the HTTP client and judges the status. The decoders throw on a reply of
 * the wrong shape, and decodeWith turns that into a PlexError. Large lists are decoded on a worker
 * thread.
 */
#include "Marlune/plex/PlexAPI.h"

#include "Marlune/model/APIError.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/plex/PlexLog.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

using Code = PlexError::Code;

// The exception's text is kept in detail, which both description() and userMessage() build on for
// a decoding failure.
PlexError decodingError(const std::exception &e) {
    PlexError error = PlexError::make(Code::Decoding);
    error.detail = QString::fromUtf8(e.what());
    return error;
}

// Decodes `reply` with `read`; any decoding failure becomes a Decoding error.
template <class T, class Read> PlexResult<T> decodeWith(const Json &reply, Read read) {
    // The readers below report a bad shape by throwing. Catching here keeps exceptions out of the
    // coroutines and worker threads, whose callers look only at the PlexResult.
    try {
        return PlexResult<T>(read(reply));
    } catch (const std::exception &e) {
        return decodingError(e);
    }
}

// A whole-number member, which may be written with a fraction or exponent ("180000.0").
std::optional<std::int64_t> optionalWhole(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_number_float()) {
        const double d = it->get<double>();
        // The range test must come before the cast, since converting an out-of-range double to an
        // integer is undefined. The lower bound -2^63 is itself allowed; 2^63 is not, as the
        // largest int64 is one less. So 1.8e5 gives 180000, while 2.5 and 1e19 throw.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0)
            throw DecodingError(std::string("member \"") + key + "\" is not a whole number");
        return std::int64_t(d);
    }
    // Reached when the member is absent or is not a floating-point number; json::optionalInt
    // decides those cases.
    return json::optionalInt(object, key);
}

std::int64_t requireInt(const Json &object, const char *key) {
    const auto value = optionalWhole(object, key);
    if (!value) throw DecodingError(std::string("member \"") + key + "\" is missing");
    return *value;
}

// Strict on purpose of type: an absent member, a null, or a number such as 1 throws instead of
// being read as true or false.
bool requireBool(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        throw DecodingError(std::string("member \"") + key + "\" is not a Boolean");
    return it->get<bool>();
}

// A list member that may be absent or null (then empty); any other non-array fails.
const Json *optionalArray(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!it->is_array()) throw DecodingError(std::string("member \"") + key + "\" is not an array");
    // Points into `object`, so the result may be used only while that JSON value is alive and
    // unchanged.
    return &*it;
}

// Requiring a host turns away relative text. With an empty base address, "/identity" would parse
// as a valid URL, but it has no host and gives nullopt, so no request is sent.
std::optional<QUrl> parseURL(const QString &text) {
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
}

// Artwork of an album or playlist card: the server's path on its address, with the token.
std::optional<QUrl> artworkURL(const std::optional<QString> &path, const QString &base,
                               const QString &token) {
    if (!path) return std::nullopt;
    return plexServerURL(base, *path, token);
}

// Each part must be an object with a "key". One bad part throws, and through decodeWith that fails
// the whole reply, not just this entry.
PlexAPI::Media mediaFrom(const Json &value) {
    json::expectObject(value, "Media");
    PlexAPI::Media media;
    for (const Json &part : json::requireArray(value, "Part")) {
        json::expectObject(part, "Part");
        media.parts.append(PlexAPI::Part{json::requireString(part, "key")});
    }
    return media;
}

// Only ratingKey and title are required; the other members stay unset when the reply lacks them.
// albumsFrom, playlistsFrom and tracks share this one shape and choose their own fallbacks for
// what is unset.
PlexAPI::Meta metaFrom(const Json &value) {
    json::expectObject(value, "Metadata");
    PlexAPI::Meta meta;
    meta.ratingKey = json::requireString(value, "ratingKey");
    meta.title = json::requireString(value, "title");
    meta.parentTitle = json::optionalString(value, "parentTitle");
    meta.grandparentTitle = json::optionalString(value, "grandparentTitle");
    meta.originalTitle = json::optionalString(value, "originalTitle");
    meta.year = optionalWhole(value, "year");
    meta.thumb = json::optionalString(value, "thumb");
    meta.parentThumb = json::optionalString(value, "parentThumb");
    meta.leafCount = optionalWhole(value, "leafCount");
    meta.index = optionalWhole(value, "index");
    meta.duration = optionalWhole(value, "duration");
    // An absent or null "Media" leaves meta.media unset, while an empty array sets an empty list.
    // tracks() has to test for both.
    if (const Json *media = optionalArray(value, "Media")) {
        QList<PlexAPI::Media> list;
        for (const Json &entry : *media)
            list.append(mediaFrom(entry));
        meta.media = std::move(list);
    }
    return meta;
}

// Broken JSON and well-formed JSON of the wrong shape both come back as Decoding errors, so the
// list functions below have one kind of failure to pass on.
PlexResult<QList<PlexAPI::Meta>> metadataFromBody(const QByteArray &body) {
    const auto parsed = json::parse(body);
    if (!parsed) return decodingError(DecodingError("the body is not JSON"));
    return decodeWith<QList<PlexAPI::Meta>>(*parsed, &PlexAPI::metadataFrom);
}

// Whole lists made from a body; for a large body these run on a worker thread.
PlexResult<QList<PlexAlbum>> albumsFromBody(QByteArray body, QString base, QString token) {
    const auto meta = metadataFromBody(body);
    if (!meta) return meta.error();
    return PlexAPI::albumsFrom(*meta, base, token);
}

PlexResult<QList<PlexAlbum>> playlistsFromBody(QByteArray body, QString base, QString token) {
    const auto meta = metadataFromBody(body);
    if (!meta) return meta.error();
    return PlexAPI::playlistsFrom(*meta, base, token);
}

// Takes its body by value, like the two above, so that a worker thread owns the bytes it reads and
// does not depend on the caller's copy.
PlexResult<QList<PlexTrack>> tracksFromBody(QByteArray body) {
    const auto meta = metadataFromBody(body);
    if (!meta) return meta.error();
    return PlexAPI::tracks(*meta);
}

// Plain functions and copied arguments: GCC 12 mishandles lambdas kept in coroutine frames.
QCoro::Task<PlexResult<QList<PlexAlbum>>>
albumsOffMain(PlexResult<QList<PlexAlbum>> (*decode)(QByteArray, QString, QString), QByteArray body,
              QString base, QString token) {
    // A body below kOffThreadBytes is decoded right here, without a thread switch; one of exactly
    // that size already goes to the worker.
    if (body.size() < PlexAPI::kOffThreadBytes) co_return decode(std::move(body), base, token);
    QFuture<PlexResult<QList<PlexAlbum>>> future = QtConcurrent::run(decode, std::move(body), base, token);
    // Suspends instead of blocking, so the calling thread keeps running its event loop while the
    // worker decodes.
    PlexResult<QList<PlexAlbum>> result = co_await future;
    co_return result;
}

QCoro::Task<PlexResult<QList<PlexTrack>>> tracksOffMain(QByteArray body) {
    if (body.size() < PlexAPI::kOffThreadBytes) co_return tracksFromBody(std::move(body));
    QFuture<PlexResult<QList<PlexTrack>>> future = QtConcurrent::run(&tracksFromBody, std::move(body));
    PlexResult<QList<PlexTrack>> result = co_await future;
    co_return result;
}

} // namespace

QString PlexError::description() const {
    switch (code) {
    case Code::BadURL:
        return u"bad URL"_s;
    case Code::UserAuthenticationRequired:
        return u"authentication required (HTTP 401)"_s;
    case Code::BadServerResponse:
        return u"bad server response (HTTP %1)"_s.arg(status);
    case Code::CannotFindHost:
        return u"no media server in the account"_s;
    case Code::CannotConnectToHost:
        return u"no route to the media server answered"_s;
    case Code::Transport:
        return transport.message();
    case Code::Cancelled:
        return u"cancelled"_s;
    case Code::Decoding:
        return u"unexpected reply: "_s + detail;
    }
    // The switch has no default label, which lets a compiler that checks enum switches point out a
    // new code. A value outside the enum ends here with an empty string.
    return {};
}

QString PlexError::userMessage() const {
    // URL errors are passed on as a default HttpError, not as the stored transport error, so the
    // user reads the same text whichever of them occurred. The specific cause appears in
    // description().
    if (isURLError()) return APIError::userMessage(HttpError{});
    return APIError::userMessage(DecodingError(detail.toStdString()));
}

// Only the account address comes from the runtime configuration; the timeouts keep the defaults of
// Config.
PlexAPI::Config PlexAPI::Config::fromRuntime(const RuntimeConfig &config) {
    Config result;
    result.accountBaseURL = config.value(QLatin1String(kAccountBaseURLKey));
    return result;
}

// The host is read from config_, not from the `config` parameter, which has been moved from by
// then. This needs config_ to be declared before accountHost_ in the class, because members are
// initialized in declaration order.
PlexAPI::PlexAPI(HttpClient &accountHttp, Config config, QObject *parent)
    : QObject(parent), account_(accountHttp), config_(std::move(config)),
      accountHost_(QUrl(config_.accountBaseURL).host()) {}

PlexAPI::PlexAPI(HttpClient &accountHttp, HttpClient &mediaServerHttp, Config config, QObject *parent)
    : PlexAPI(accountHttp, std::move(config), parent) {
    // The client is borrowed, not owned, so it must outlive this object. With media_ set,
    // sessionFor does not create a client of its own.
    media_ = &mediaServerHttp;
}

PlexAPI::~PlexAPI() = default;

HttpHeaders PlexAPI::headers(const QString &clientID, const std::optional<QString> &token) {
    HttpHeaders list{
        {"Accept", "application/json"}, {"X-Plex-Client-Identifier", clientID.toUtf8()},
        {"X-Plex-Product", "Marlune"},  {"X-Plex-Device-Name", "Marlune"},
        {"X-Plex-Platform", "iOS"},
    };
    // No token and an empty token are different: nullopt sends no token header, as createPin needs
    // before anyone has signed in, while an empty string sends the header with an empty value.
    if (token) {
        QByteArray value = token->toUtf8();
        if (value.isNull()) value = QByteArrayLiteral(""); // a null value would drop the header
        list.append({"X-Plex-Token", value});
    }
    return list;
}

// Sets up what all requests here share. Because any status is accepted, a reply with status 404
// arrives as a success of the client, and it is up to the caller to look at the status.
HttpRequest PlexAPI::request(const QUrl &url, const QString &clientID, const std::optional<QString> &token,
                             std::chrono::milliseconds timeout) {
    HttpRequest request{url};
    request.headers = headers(clientID, token);
    request.timeout = timeout;
    request.acceptAnyStatus = true; // statuses are judged here, not by the client
    return request;
}

// Chooses the client for a request; the media client is made on first use and then kept for later
// requests.
HttpClient &PlexAPI::sessionFor(const QString &urlText) {
    // The test for an empty host is needed because contains() is true for an empty string: without
    // an account address, each request would otherwise go to the account client.
    if (!accountHost_.isEmpty() && urlText.contains(accountHost_)) return account_;
    if (!media_) {
        // Its own connections and cache, apart from the account service's.
        ownedMedia_ = std::make_unique<HttpClient>();
        media_ = ownedMedia_.get();
    }
    return *media_;
}

// Performs one GET and sorts the outcome into BadURL, Cancelled, Transport, an HTTP error or the
// body. The parameters are taken by value because a coroutine can outlive its caller's arguments.
// No member is used after the co_await, so this needs no check that the object still exists;
// callers that hold a QPointer make that check themselves.
QCoro::Task<PlexResult<QByteArray>> PlexAPI::fetchBody(QString urlText, QString clientID,
                                                       std::optional<QString> token,
                                                       std::chrono::milliseconds timeout,
                                                       HttpRequest::BodyLimit limit, CancelToken cancel) {
    const auto url = parseURL(urlText);
    if (!url) co_return PlexError::make(Code::BadURL);
    HttpRequest get = request(*url, clientID, token, timeout);
    get.bodyLimit = limit;
    const HttpResult reply = co_await sessionFor(urlText).send(get, cancel);
    if (!reply) {
        // Cancellation gets its own code so that callers can tell a stopped request from a network
        // failure.
        if (reply.error().kind == HttpError::Kind::Cancelled) co_return PlexError::make(Code::Cancelled);
        PlexError error = PlexError::make(Code::Transport);
        error.transport = reply.error();
        co_return error;
    }
    // 401 is set apart so that callers can ask for a new sign-in; 404 or 500 becomes
    // BadServerResponse with the number kept in status. Anything below 400 counts as success and
    // hands its body on.
    if (reply->status >= 400) {
        PlexError error = PlexError::make(reply->status == 401 ? Code::UserAuthenticationRequired
                                                               : Code::BadServerResponse);
        error.status = reply->status;
        co_return error;
    }
    co_return reply->body;
}

// For short replies: it uses the Standard body limit and parses on the calling thread. The list
// calls use fetchBody directly, with the List limit, so that they can parse elsewhere.
QCoro::Task<PlexResult<Json>> PlexAPI::fetch(QString urlText, QString clientID, std::optional<QString> token,
                                             std::chrono::milliseconds timeout, CancelToken cancel) {
    const auto body = co_await fetchBody(std::move(urlText), std::move(clientID), std::move(token), timeout,
                                         HttpRequest::BodyLimit::Standard, std::move(cancel));
    if (!body) co_return body.error();
    auto parsed = json::parse(*body);
    if (!parsed) co_return decodingError(DecodingError("the body is not JSON"));
    co_return std::move(*parsed);
}

// Starts a sign-in. It goes straight to account_ without a token, and the returned id is what
// pollPin asks about, while the code goes into webSignInURL.
QCoro::Task<PlexResult<PlexAPI::PINResponse>> PlexAPI::createPin(QString clientID, CancelToken cancel) {
    const auto url = parseURL(config_.accountBaseURL + u"/api/v2/pins?strong=true"_s);
    if (!url) co_return PlexError::make(Code::BadURL);
    HttpRequest post = request(*url, clientID, std::nullopt, config_.requestTimeout);
    post.method = QByteArrayLiteral("POST");
    // What Qt sends for a POST without a body anyway, said here so that it does not warn each time.
    post.setHeader("Content-Type", "application/x-www-form-urlencoded");
    const QPointer<PlexAPI> self(this);
    const HttpResult reply = co_await account_.send(post, cancel);
    // The object may have been destroyed during the await. That is reported as Cancelled, just
    // like a cancelled request, so the caller has one case to handle.
    if (!self || (!reply && reply.error().kind == HttpError::Kind::Cancelled))
        co_return PlexError::make(Code::Cancelled);
    if (!reply) {
        PlexError error = PlexError::make(Code::Transport);
        error.transport = reply.error();
        co_return error;
    }
    const auto parsed = json::parse(reply->body);
    if (!parsed) co_return decodingError(DecodingError("the body is not JSON"));
    co_return decodeWith<PINResponse>(*parsed, [](const Json &j) {
        json::expectObject(j, "PIN");
        return PINResponse{requireInt(j, "id"), json::requireString(j, "code"),
                           json::lenientInt(j, "expiresIn")};
    });
}

// Asks once for the state of a PIN; repeating the question is left to the caller. A reply without
// an authToken is still a success, with the token unset, so "not approved yet" is not confused
// with an error.
QCoro::Task<PlexResult<PlexAPI::PINPoll>> PlexAPI::pollPin(std::int64_t id, QString clientID,
                                                           CancelToken cancel) {
    const QPointer<PlexAPI> self(this);
    const auto reply = co_await fetch(config_.accountBaseURL + u"/api/v2/pins/"_s + QString::number(id),
                                      clientID, std::nullopt, config_.requestTimeout, cancel);
    if (!self) co_return PlexError::make(Code::Cancelled);
    if (!reply) co_return reply.error();
    co_return decodeWith<PINPoll>(*reply, [](const Json &j) {
        json::expectObject(j, "PIN");
        return PINPoll{json::optionalString(j, "authToken")};
    });
}

// Lists the account's resources, takes the first usable server and probes its routes one after
// another, best rank first. The first route that answers becomes the server's address.
// CannotFindHost means that no server was listed, CannotConnectToHost that none of its routes
// answered.
QCoro::Task<PlexResult<PlexServer>> PlexAPI::discoverServer(QString token, QString clientID,
                                                            CancelToken cancel) {
    const QPointer<PlexAPI> self(this);
    const auto reply =
        co_await fetch(config_.accountBaseURL + u"/api/v2/resources?includeHttps=1&includeRelay=1"_s,
                       clientID, token, config_.requestTimeout, cancel);
    if (!self) co_return PlexError::make(Code::Cancelled);
    if (!reply) co_return reply.error();
    const auto resources = decodeWith<QList<ResourceItem>>(*reply, &PlexAPI::resourcesFrom);
    if (!resources) co_return resources.error();

    // Only the first server is tried, even when none of its routes answers.
    const auto server = serverResource(*resources);
    if (!server) co_return PlexError::make(Code::CannotFindHost);
    for (const Conn &connection : rankedConnections(server->connections)) {
        const bool reachable = co_await isReachable(connection.uri, clientID, token, cancel);
        // Must come before `reachable` is looked at: a cancelled probe also returns false, and
        // would otherwise pass for a dead route and start the next probe.
        if (!self || cancel.isCancelled()) co_return PlexError::make(Code::Cancelled);
        if (reachable) co_return PlexServer{server->name, connection.uri};
        qCInfo(lcPlex) << "a route of the media server did not answer; trying the next";
    }
    co_return PlexError::make(Code::CannotConnectToHost);
}

// Asks only whether something answers at the address. Status and body are not looked at, so a 401
// or 404 counts as reachable too; a URL that does not parse counts as unreachable. It uses
// probeTimeout, separate from the timeout of normal requests.
QCoro::Task<bool> PlexAPI::isReachable(QString uri, QString clientID, std::optional<QString> token,
                                       CancelToken cancel) {
    const QString text = uri + u"/identity"_s;
    const auto url = parseURL(text);
    if (!url) co_return false;
    const HttpResult reply =
        co_await sessionFor(text).send(request(*url, clientID, token, config_.probeTimeout), cancel);
    co_return bool(reply);
}

QCoro::Task<PlexResult<QList<PlexLibrary>>> PlexAPI::musicLibraries(QString base, QString clientID,
                                                                    QString token, CancelToken cancel) {
    const QPointer<PlexAPI> self(this);
    const auto reply =
        co_await fetch(base + u"/library/sections"_s, clientID, token, config_.requestTimeout, cancel);
    if (!self) co_return PlexError::make(Code::Cancelled);
    if (!reply) co_return reply.error();
    co_return decodeWith<QList<PlexLibrary>>(*reply, &PlexAPI::librariesFrom);
}

// The section key is percent-encoded because it becomes one segment of the path; a "/" or "?" in
// it must not change which address is asked.
QCoro::Task<PlexResult<QList<PlexAlbum>>> PlexAPI::albums(QString base, QString clientID, QString token,
                                                          QString sectionKey, CancelToken cancel) {
    const QPointer<PlexAPI> self(this);
    auto body =
        co_await fetchBody(base + u"/library/sections/"_s + percentEncoded(sectionKey) + u"/all?type=9"_s,
                           clientID, token, config_.requestTimeout, HttpRequest::BodyLimit::List, cancel);
    if (!self) co_return PlexError::make(Code::Cancelled);
    if (!body) co_return body.error();
    // Nothing from here on uses this object: the body, base and token are copied into the decoding
    // coroutine. The check above is therefore the last one needed, even if the object goes away
    // during decoding.
    co_return co_await albumsOffMain(&albumsFromBody, *body, base, token);
}

QCoro::Task<PlexResult<QList<PlexAlbum>>> PlexAPI::playlists(QString base, QString clientID, QString token,
                                                             CancelToken cancel) {
    const QPointer<PlexAPI> self(this);
    auto body = co_await fetchBody(base + u"/playlists?playlistType=audio"_s, clientID, token,
                                   config_.requestTimeout, HttpRequest::BodyLimit::List, cancel);
    if (!self) co_return PlexError::make(Code::Cancelled);
    if (!body) co_return body.error();
    co_return co_await albumsOffMain(&playlistsFromBody, *body, base, token);
}

// Shared by albumTracks and playlistTracks, whose replies have the same shape and differ only in
// the address.
QCoro::Task<PlexResult<QList<PlexTrack>>> PlexAPI::fetchTracks(QString urlText, QString clientID,
                                                               QString token, CancelToken cancel) {
    const QPointer<PlexAPI> self(this);
    auto body = co_await fetchBody(urlText, clientID, token, config_.requestTimeout,
                                   HttpRequest::BodyLimit::List, cancel);
    if (!self) co_return PlexError::make(Code::Cancelled);
    if (!body) co_return body.error();
    co_return co_await tracksOffMain(*body);
}

QCoro::Task<PlexResult<QList<PlexTrack>>> PlexAPI::albumTracks(QString base, QString clientID, QString token,
                                                               QString albumID, CancelToken cancel) {
    co_return co_await fetchTracks(base + u"/library/metadata/"_s + percentEncoded(albumID) + u"/children"_s,
                                   clientID, token, cancel);
}

QCoro::Task<PlexResult<QList<PlexTrack>>> PlexAPI::playlistTracks(QString base, QString clientID,
                                                                  QString token, QString playlistID,
                                                                  CancelToken cancel) {
    co_return co_await fetchTracks(base + u"/playlists/"_s + percentEncoded(playlistID) + u"/items"_s,
                                   clientID, token, cancel);
}

// A lower rank is tried earlier. Relay is tested first, so a connection marked both relay and
// local ranks 2, behind the direct ones.
int PlexAPI::connectionRank(const Conn &connection) {
    if (connection.relay) return 2;
    return connection.local ? 0 : 1;
}

// The sort is stable, so routes of equal rank keep the order the account service gave them: ranks
// 2, 1, 0, 1 become 0, 1, 1, 2 with the two 1s in their old order. The list is a copy, so the
// caller's order is unchanged.
QList<PlexAPI::Conn> PlexAPI::rankedConnections(QList<Conn> connections) {
    std::stable_sort(connections.begin(), connections.end(),
                     [](const Conn &a, const Conn &b) { return connectionRank(a) < connectionRank(b); });
    return connections;
}

std::optional<PlexAPI::ResourceItem> PlexAPI::serverResource(const QList<ResourceItem> &resources) {
    // "provides" is searched as text, so "client,server" matches as well. A server without
    // connections is passed over, since it leaves nothing to probe, and a later one may be taken
    // instead.
    for (const ResourceItem &resource : resources)
        if (resource.provides.contains(u"server"_s) && !resource.connections.isEmpty()) return resource;
    return std::nullopt;
}

// Strict for the whole list: a missing member in one resource fails the reply, even if that
// resource is not a server.
QList<PlexAPI::ResourceItem> PlexAPI::resourcesFrom(const Json &reply) {
    if (!reply.is_array()) throw DecodingError("the resources reply is not a list");
    QList<ResourceItem> resources;
    for (const Json &item : reply) {
        json::expectObject(item, "resource");
        ResourceItem resource{json::requireString(item, "name"), json::requireString(item, "provides"), {}};
        for (const Json &conn : json::requireArray(item, "connections")) {
            json::expectObject(conn, "connection");
            resource.connections.append(Conn{json::requireString(conn, "uri"), requireBool(conn, "local"),
                                             requireBool(conn, "relay")});
        }
        resources.append(std::move(resource));
    }
    return resources;
}

QList<PlexLibrary> PlexAPI::librariesFrom(const Json &reply) {
    const Json &container = json::requireObject(json::expectObject(reply, "reply"), "MediaContainer");
    QList<PlexLibrary> libraries;
    const Json *sections = optionalArray(container, "Directory");
    // A container without "Directory" means that there are no libraries, which is a valid empty
    // result and not an error.
    if (!sections) return libraries;
    for (const Json &section : *sections) {
        json::expectObject(section, "Directory");
        const QString key = json::requireString(section, "key");
        const QString type = json::requireString(section, "type");
        const QString title = json::requireString(section, "title");
        // Filtered only after key, type and title have been read, so a section of another type
        // must also have all three or the reply fails.
        if (type == u"artist") libraries.append(PlexLibrary{key, title});
    }
    return libraries;
}

// Without "Metadata" the list is empty, so an empty album or playlist is a success. The order of
// the reply is kept.
QList<PlexAPI::Meta> PlexAPI::metadataFrom(const Json &reply) {
    const Json &container = json::requireObject(json::expectObject(reply, "reply"), "MediaContainer");
    QList<Meta> metadata;
    if (const Json *list = optionalArray(container, "Metadata"))
        for (const Json &entry : *list)
            metadata.append(metaFrom(entry));
    return metadata;
}

QList<PlexAlbum> PlexAPI::albumsFrom(const QList<Meta> &metadata, const QString &base, const QString &token) {
    QList<PlexAlbum> albums;
    albums.reserve(metadata.size());
    for (const Meta &meta : metadata) {
        // Joining a list puts the dot only between parts that exist: a parent title and 1997 give
        // "Title · 1997", a year alone gives "1997", and neither gives an empty subtitle.
        QStringList subtitle;
        if (meta.parentTitle) subtitle.append(*meta.parentTitle);
        if (meta.year) subtitle.append(QString::number(*meta.year));
        albums.append(PlexAlbum{meta.ratingKey, meta.title, subtitle.join(u" \u00B7 "_s),
                                artworkURL(meta.thumb, base, token)});
    }
    return albums;
}

QList<PlexAlbum> PlexAPI::playlistsFrom(const QList<Meta> &metadata, const QString &base,
                                        const QString &token) {
    QList<PlexAlbum> playlists;
    playlists.reserve(metadata.size());
    for (const Meta &meta : metadata) {
        // A missing count is shown as 0. Only 1 takes the singular: "1 track", but "0 tracks" and
        // "12 tracks".
        const std::int64_t count = meta.leafCount.value_or(0);
        const QString subtitle = QString::number(count) + (count == 1 ? u" track"_s : u" tracks"_s);
        playlists.append(
            PlexAlbum{meta.ratingKey, meta.title, subtitle, artworkURL(meta.thumb, base, token)});
    }
    return playlists;
}

// Entries that cannot be played are left out, so the result can be shorter than `metadata` and
// positions in the two lists need not match.
QList<PlexTrack> PlexAPI::tracks(const QList<Meta> &metadata) {
    QList<PlexTrack> tracks;
    tracks.reserve(metadata.size());
    for (const Meta &meta : metadata) {
        // Only the first part of the first media is played; an entry without one cannot be.
        if (!meta.media || meta.media->isEmpty() || meta.media->first().parts.isEmpty()) continue;
        PlexTrack track;
        track.id = meta.ratingKey;
        track.title = meta.title;
        track.artist =
            meta.grandparentTitle ? *meta.grandparentTitle : meta.originalTitle.value_or(QString());
        track.album = meta.parentTitle.value_or(QString());
        track.trackNumber = meta.index;
        // Divides by 1000, so 215500 becomes 215.5. Without a duration, the field keeps the
        // default of PlexTrack.
        if (meta.duration) track.duration = double(*meta.duration) / 1000.0;
        // Stays a bare server path, unlike the artwork of albums and playlists, which already
        // carries base and token. Whoever loads it has to add both.
        track.thumbPath = meta.thumb ? meta.thumb : meta.parentThumb;
        track.partKey = meta.media->first().parts.first().key;
        tracks.append(std::move(track));
    }
    return tracks;
}

// Builds the page address the user opens to approve the PIN. The parameters follow the "#", so
// they form the URL's fragment, which a browser does not send in its request.
std::optional<QUrl> PlexAPI::webSignInURL(const QString &webBase, const QString &clientID,
                                          const QString &code) {
    // Strictly encoded, so that neither value can end itself or add a parameter.
    const QString text = webBase + u"/auth#?clientID="_s + percentEncoded(clientID) + u"&code="_s +
                         percentEncoded(code) + u"&context%5Bdevice%5D%5Bproduct%5D=Marlune"_s;
    const auto url = parseURL(text);
    // webBase decides the scheme, so it is checked on the finished URL: only web addresses are
    // returned, and something like "file" gives nullopt. QUrl stores the scheme in lower case, so
    // "HTTPS" passes too.
    if (!url || (url->scheme() != u"https" && url->scheme() != u"http")) return std::nullopt;
    return url;
}

} // namespace marlune::app

#include "moc_PlexAPI.cpp"
