#pragma once
// Everything the app says to Plex: the header set every request carries, PIN sign-in and the
// account's resources on the account service, finding a route to the account's media server that
// answers from here, and the media servers' library queries (libraries, albums, playlists,
// tracks). Requests to the account service go through the caller's shared HttpClient; those to
// media servers through a second client made on first use. The client identifier and the token
// are always given by the caller; nothing else is kept between calls. Main thread only.
//
//   PlexAPI api(http, PlexAPI::Config::fromRuntime(RuntimeConfig::shared()));
//   PlexResult<PlexServer> server = co_await api.discoverServer(token, clientID);
//   if (!server && server.error().code == PlexError::Code::UserAuthenticationRequired) ...

#include "Marlune/model/Records.h"
#include "Marlune/platform/HttpClient.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace marlune::app {

class RuntimeConfig;

// Why a Plex request failed. Every code but Decoding is a URL-loading failure; callers tell only
// UserAuthenticationRequired (a token the server no longer takes) apart from the rest.
struct PlexError {
    enum class Code {
        BadURL,                     // the URL text does not parse
        UserAuthenticationRequired, // HTTP 401
        BadServerResponse,          // any other HTTP status of 400 or more
        CannotFindHost,             // the account lists no media server with a route
        CannotConnectToHost,        // no route of the media server answered
        Transport,                  // no HTTP answer (refused, time-out, TLS); see `transport`
        Cancelled,                  // the caller's CancelToken stopped it
        Decoding,                   // the body is not the expected reply; see `detail`
    };
    Code code = Code::Transport;
    HttpError transport;
    int status = 0;
    QString detail;

    static PlexError make(Code code) { return PlexError{code, {}, 0, {}}; }
    bool isURLError() const { return code != Code::Decoding; }
    // A short fixed text for logs: never a URL, a body or the token.
    QString description() const;
    // The two lines shown to users: the shared "can't reach" text for URL-loading failures, the
    // shared "couldn't load" text for a reply that does not decode.
    QString userMessage() const;
};

template <class T> class PlexResult {
public:
    PlexResult() : value_(PlexError{}) {} // a transport failure
    PlexResult(T value) : value_(std::move(value)) {}
    PlexResult(PlexError error) : value_(std::move(error)) {}
    explicit operator bool() const { return std::holds_alternative<T>(value_); }
    const T &value() const { return std::get<T>(value_); }
    const T &operator*() const { return value(); }
    const T *operator->() const { return &value(); }
    const PlexError &error() const { return std::get<PlexError>(value_); }

private:
    std::variant<T, PlexError> value_;
};

class PlexAPI : public QObject {
    Q_OBJECT
public:
    // Runtime settings (marlune.conf / MARLUNE_* variables) naming the two Plex web addresses.
    static constexpr auto kAccountBaseURLKey = "plexAccountBaseURL";     // scheme and host
    static constexpr auto kWebSignInBaseURLKey = "plexWebSignInBaseURL"; // the page opened to sign in

    struct Config {
        QString accountBaseURL; // scheme and host, no path; empty = sign-in not available
        std::chrono::milliseconds requestTimeout{8000};
        std::chrono::milliseconds probeTimeout{4000};
        static Config fromRuntime(const RuntimeConfig &config);
    };

    // Replies. Keys as written, unknown keys ignored; a required key that is absent, null or of
    // another JSON type fails the whole reply. Whole numbers may be written with a fraction
    // ("180000.0"); any other fraction fails.
    struct PINResponse {
        std::int64_t id = 0;
        QString code;
        // "expiresIn", seconds the PIN stays valid; read leniently (nullopt when unusable).
        std::optional<std::int64_t> expiresIn;
    };
    struct PINPoll {
        std::optional<QString> authToken;
    };
    struct Conn {
        QString uri;
        bool local = false;
        bool relay = false;
        bool operator==(const Conn &) const = default;
    };
    struct ResourceItem {
        QString name;
        QString provides;
        QList<Conn> connections;
    };
    struct Part {
        QString key;
    };
    struct Media {
        QList<Part> parts;
    };
    // One album, playlist or track of a metadata list.
    struct Meta {
        QString ratingKey;
        QString title;
        std::optional<QString> parentTitle;
        std::optional<QString> grandparentTitle;
        std::optional<QString> originalTitle;
        std::optional<std::int64_t> year;
        std::optional<QString> thumb;
        std::optional<QString> parentThumb;
        std::optional<std::int64_t> leafCount;
        std::optional<std::int64_t> index;
        std::optional<std::int64_t> duration; // milliseconds
        std::optional<QList<Media>> media;
    };

    explicit PlexAPI(HttpClient &accountHttp, Config config, QObject *parent = nullptr);
    // `mediaServerHttp` (not owned) replaces the client made on first use for media servers.
    PlexAPI(HttpClient &accountHttp, HttpClient &mediaServerHttp, Config config, QObject *parent = nullptr);
    ~PlexAPI() override;

    const Config &config() const { return config_; }
    bool canSignIn() const { return !accountHost_.isEmpty(); }

    // The header set: Accept, client identifier, product, device name, platform, and the token
    // when one is given (an empty token still adds the header).
    static HttpHeaders headers(const QString &clientID, const std::optional<QString> &token);
    static HttpRequest request(const QUrl &url, const QString &clientID, const std::optional<QString> &token,
                               std::chrono::milliseconds timeout);
    // The client a URL text goes through: the shared one when the text holds the account
    // service's host name, else the media servers' one.
    HttpClient &sessionFor(const QString &urlText);

    // Generic GET: 401 -> UserAuthenticationRequired, other statuses of 400 or more ->
    // BadServerResponse (body not read); otherwise the body parsed as JSON.
    QCoro::Task<PlexResult<Json>> fetch(QString urlText, QString clientID, std::optional<QString> token,
                                        std::chrono::milliseconds timeout, CancelToken cancel = {});

    // POST to the account service; the status is not examined, so an error reply fails as Decoding.
    QCoro::Task<PlexResult<PINResponse>> createPin(QString clientID, CancelToken cancel = {});
    QCoro::Task<PlexResult<PINPoll>> pollPin(std::int64_t id, QString clientID, CancelToken cancel = {});

    // The first resource providing "server" with a route, probed route by route in rank order;
    // the first that answers its identity probe wins.
    QCoro::Task<PlexResult<PlexServer>> discoverServer(QString token, QString clientID,
                                                       CancelToken cancel = {});
    // Whether `uri` + "/identity" answers at all (any HTTP status counts); never fails.
    QCoro::Task<bool> isReachable(QString uri, QString clientID, std::optional<QString> token,
                                  CancelToken cancel = {});

    // Library queries on a media server (`base` = the server's uri; ids are encoded as path
    // segments). A list reply of kOffThreadBytes or more is decoded on a worker thread.
    QCoro::Task<PlexResult<QList<PlexLibrary>>> musicLibraries(QString base, QString clientID, QString token,
                                                               CancelToken cancel = {});
    QCoro::Task<PlexResult<QList<PlexAlbum>>> albums(QString base, QString clientID, QString token,
                                                     QString sectionKey, CancelToken cancel = {});
    QCoro::Task<PlexResult<QList<PlexAlbum>>> playlists(QString base, QString clientID, QString token,
                                                        CancelToken cancel = {});
    QCoro::Task<PlexResult<QList<PlexTrack>>> albumTracks(QString base, QString clientID, QString token,
                                                          QString albumID, CancelToken cancel = {});
    QCoro::Task<PlexResult<QList<PlexTrack>>> playlistTracks(QString base, QString clientID, QString token,
                                                             QString playlistID, CancelToken cancel = {});

    // Pure rules, public for tests. The *From readers throw DecodingError (or a JSON exception)
    // when the reply does not decode.
    static int connectionRank(const Conn &connection);
    // Stable: local direct routes, then remote direct ones, then relayed ones.
    static QList<Conn> rankedConnections(QList<Conn> connections);
    static std::optional<ResourceItem> serverResource(const QList<ResourceItem> &resources);
    static QList<ResourceItem> resourcesFrom(const Json &reply);
    static QList<PlexLibrary> librariesFrom(const Json &reply);
    static QList<Meta> metadataFrom(const Json &reply);
    static QList<PlexAlbum> albumsFrom(const QList<Meta> &metadata, const QString &base,
                                       const QString &token);
    static QList<PlexAlbum> playlistsFrom(const QList<Meta> &metadata, const QString &base,
                                          const QString &token);
    // Entries without a part to play are left out.
    static QList<PlexTrack> tracks(const QList<Meta> &metadata);
    // The web page where the user confirms `code`; nullopt when it does not make an http(s) URL.
    static std::optional<QUrl> webSignInURL(const QString &webBase, const QString &clientID,
                                            const QString &code);

    // List replies at least this large are decoded on a worker thread.
    static constexpr qsizetype kOffThreadBytes = 64 * 1024;

private:
    // fetch() without the JSON parse: the body of a reply with a status below 400. `limit` is how
    // large that body may grow (List for albums, playlists and tracks).
    QCoro::Task<PlexResult<QByteArray>> fetchBody(QString urlText, QString clientID,
                                                  std::optional<QString> token,
                                                  std::chrono::milliseconds timeout,
                                                  HttpRequest::BodyLimit limit, CancelToken cancel);
    QCoro::Task<PlexResult<QList<PlexTrack>>> fetchTracks(QString urlText, QString clientID, QString token,
                                                          CancelToken cancel);

    HttpClient &account_;
    HttpClient *media_ = nullptr;
    std::unique_ptr<HttpClient> ownedMedia_;
    Config config_;
    QString accountHost_;
};

} // namespace marlune::app
