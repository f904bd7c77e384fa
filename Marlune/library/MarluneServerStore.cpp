/*
 * Talks to the media server over HTTP and turns its replies into rows, channels and hub data. A
 * page load builds the method's query and goes through fetchRows and fetch to sendSigned; the body
 * that comes back is decoded and mapped, on a worker thread when large. access_ is the shared
 * login state: a request works on a copy, and publishSecrets has to follow when it is replaced.
 * Code that resumes after an await checks a QPointer before touching the store, or doesn't touch
 * it, and the hub loaders also compare generation_.
 */
#include "Marlune/library/MarluneServerStore.h"

#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/RemoteImage.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

// Separates refusals from answers: an unreadable body is a decoding error, status "failed" is a
// request error with the server's message or "Server error", and another status passes as success.
MrlResult<SubResponse> judgedReply(const QByteArray &body) {
    auto envelope = decodeSubEnvelope(body);
    if (!envelope) return MrlError::decoding();
    SubResponse &response = envelope->subsonicResponse;
    if (response.status == u"failed"_s) {
        if (response.error && response.error->message)
            return MrlError::request(shownServerMessage(*response.error->message));
        return MrlError::request(u"Server error"_s);
    }
    return std::move(response);
}

MrlResult<MrlRows> rowsFromBody(QByteArray body, MrlReplyPart part, MrlServerAccess access, bool strip) {
    MrlResult<SubResponse> response = judgedReply(body);
    if (!response) return response.error();
    return rowsFromResponse(*response, part, access, strip);
}

// Plain functions and copied arguments: GCC 12 mishandles lambdas kept in coroutine frames.
QCoro::Task<MrlResult<SubResponse>> judgedReplyOffMain(QByteArray body) {
    // A body of 65,535 bytes is decoded right here; from 65,536 bytes on, the thread pool does it
    // and this coroutine suspends until the result is in.
    if (body.size() < MarluneServerStore::kOffThreadBytes) co_return judgedReply(body);
    QFuture<MrlResult<SubResponse>> future = QtConcurrent::run(judgedReply, body);
    MrlResult<SubResponse> result = co_await future;
    co_return result;
}

QCoro::Task<MrlResult<MrlRows>> rowsOffMain(QByteArray body, MrlReplyPart part, MrlServerAccess access,
                                            bool strip) {
    if (body.size() < MarluneServerStore::kOffThreadBytes) co_return rowsFromBody(body, part, access, strip);
    QFuture<MrlResult<MrlRows>> future = QtConcurrent::run(rowsFromBody, body, part, access, strip);
    MrlResult<MrlRows> result = co_await future;
    co_return result;
}

HttpRequest signedRequest(const QUrl &url, std::chrono::milliseconds timeout, HttpRequest::BodyLimit limit) {
    HttpRequest request{url};
    request.timeout = timeout;
    request.bodyLimit = limit;
    request.acceptAnyStatus = true; // the status is judged here, with the body kept
    request.setHeader("User-Agent", MarluneServerStore::kUserAgent);
    return request;
}

// A reply with the configuration its request was signed with; no reply when the address is bad.
struct SignedReply {
    // Empty when no request went out, which differs from a reply that holds a transport error.
    std::optional<HttpResult> reply;
    MrlServerAccess access;
    bool learnedPasswordForm = false;
};

// One "/rest/" call signed with a fresh login query. A server without token logins (error 10 or 41
// to the token form) is asked once more with the password; when that gets in, the server gets the
// password form for the rest of the session. A real missing parameter is answered with error 10
// whatever the login, so a second refusal teaches nothing.
QCoro::Task<SignedReply> sendSigned(HttpClient &http, MrlServerAccess access, QString path,
                                    QString extraQuery, std::chrono::milliseconds timeout,
                                    HttpRequest::BodyLimit limit, CancelToken cancel) {
    SignedReply sent{std::nullopt, std::move(access)};
    // Makes at most two passes. If the first reply refuses the token, the form is switched and
    // continue sets retried, which bars a third pass. Each pass has its own timeout, so a call
    // with a 30 s limit can take up to about 60 s.
    for (bool retried = false;; retried = true) {
        QString text = sent.access.baseURL + path + u'?' + sent.access.requestQuery();
        if (!extraQuery.isEmpty()) text += u'&' + extraQuery;
        const std::optional<QUrl> url = parseServerURL(text);
        if (!url) co_return sent;
        sent.reply = co_await http.send(signedRequest(*url, timeout, limit), cancel);
        const HttpResult &reply = *sent.reply;
        // Transport errors and statuses outside 200 to 299 go back as they are, without a second
        // try in the password form.
        if (!reply || reply->status < 200 || reply->status > 299) co_return sent;
        if (!retried && sent.access.hasTypedLogin() && sent.access.form() == MrlLoginForm::token &&
            refusesTokenLogin(reply->body)) {
            sent.access = sent.access.withPasswordForm();
            continue;
        }
        if (retried && isAnswer(reply->body)) {
            // Kept by address outside the store, so a later configure() or testLogin() for this
            // server can start with the password form.
            MrlLoginForms::rememberPasswordForm(sent.access.baseURL);
            sent.learnedPasswordForm = true;
        }
        co_return sent;
    }
}

} // namespace

MarluneServerStore::MarluneServerStore(HttpClient &http, MrlFallbackLogin fallback, QObject *parent)
    : QObject(parent), http_(http), access_({}, {}, {}, std::move(fallback)) {
    publishSecrets();
}

// Both entries are keyed by this object's address, which a later store may be given again, so they
// are emptied here.
MarluneServerStore::~MarluneServerStore() {
    RedactionSecretsBox::shared().setOwnedSecrets(secretsOwner(), {});
    setPlainHttpServers(secretsOwner(), {});
}

// Each store keeps its own entry, so one going away leaves another's secrets in place.
QString MarluneServerStore::secretsOwner() const {
    return u"personalServer@"_s + QString::number(quintptr(this), 16);
}

// The comparison uses the normalized address, so another spelling of the same address changes
// nothing. access_ is replaced and its secrets published before a signal goes out, so slots read
// the new server's addresses. The generation rises last, when the old counts and art are gone.
void MarluneServerStore::configure(const QString &address, const QString &user, const QString &pass) {
    const QString normalized = normalizeServerURL(address);
    if (normalized == access_.baseURL && user == access_.user && pass == access_.pass) return;
    access_ = MrlServerAccess(normalized, user, pass, access_.fallback, MrlLoginForms::formFor(normalized));
    publishSecrets();
    // Covers of a server configured with "http://" are not tried over https first.
    setPlainHttpServers(secretsOwner(), {access_.baseURL});
    if (counts_) {
        counts_.reset();
        Q_EMIT countsChanged();
    }
    if (!hubArt_.isEmpty()) {
        hubArt_.clear();
        Q_EMIT hubArtChanged();
    }
    raiseGeneration();
}

// Both flags are stored before the signal, so a page that reloads on it reads the new pair. The
// raised generation also causes a hub reply still on its way to be dropped.
void MarluneServerStore::applyLibraryFlags(bool stripTrackNumbers, bool simplifyGenres) {
    if (stripTrackNumbers == stripTrackNumbers_ && simplifyGenres == simplifyGenres_) return;
    stripTrackNumbers_ = stripTrackNumbers;
    simplifyGenres_ = simplifyGenres;
    raiseGeneration();
}

// Switches the live login once fetch has seen the password form work. The generation stays as it
// is, so pages don't reload for it.
void MarluneServerStore::learnPasswordForm(const MrlServerAccess &learned) {
    // Only for the configuration the request was made with; media addresses made from now on
    // carry the password form too.
    if (access_.form() != MrlLoginForm::token || learned.baseURL != access_.baseURL ||
        learned.user != access_.user || learned.pass != access_.pass)
        return;
    access_ = access_.withPasswordForm();
    publishSecrets();
}

void MarluneServerStore::raiseGeneration() {
    ++generation_;
    Q_EMIT generationChanged();
}

// Rebuilds the list from access_, so it must run after access_ is replaced. Empty values are left
// out. The password is listed as it appears in an address, "abc" as 616263; the fallback password
// is listed plain, and also encoded when that differs.
void MarluneServerStore::publishSecrets() const {
    QStringList secrets;
    const QString &fallbackPass = access_.fallback.pass;
    if (!fallbackPass.isEmpty()) {
        secrets.append(fallbackPass);
        if (const QString encoded = mrlQueryEncoded(fallbackPass); encoded != fallbackPass)
            secrets.append(encoded);
    }
    if (!access_.stableSalt().isEmpty()) secrets.append(access_.stableSalt());
    if (!access_.stableToken().isEmpty()) secrets.append(access_.stableToken());
    // The password form carries the password itself, hex-encoded.
    if (!access_.pass.isEmpty()) secrets.append(QString::fromLatin1(access_.pass.toUtf8().toHex()));
    RedactionSecretsBox::shared().setOwnedSecrets(secretsOwner(), std::move(secrets));
}

// Signs, sends and sorts out transport and status errors for the library requests. The body isn't
// judged here, so a "failed" reply with status 200 still comes back as a success, and the callers
// turn it into an error.
QCoro::Task<MrlResult<MrlFetched>> MarluneServerStore::fetch(QString method, QString extraQuery,
                                                             CancelToken cancel) {
    if (!access_.isConfigured()) co_return MrlError::request(u"No server configured"_s);
    // The store may be gone when the reply arrives. sendSigned has its own copy of access_, and
    // self guards the one later use of the store.
    const QPointer<MarluneServerStore> self(this);
    // Artists, albums, playlists and searches of a large library can run to tens of megabytes.
    SignedReply sent =
        co_await sendSigned(http_, access_, u"/rest/"_s + method + u".view"_s, std::move(extraQuery),
                            requestTimeout_, HttpRequest::BodyLimit::List, cancel);
    if (!sent.reply) co_return MrlError::request(u"Bad request"_s);
    const HttpResult &reply = *sent.reply;
    if (!reply) co_return MrlError::fromHttp(reply.error());
    // A cancelled request leaves access_ alone even if it has just found that the server needs the
    // password form.
    if (cancel.isCancelled()) co_return MrlError::cancelled();
    if (reply->status < 200 || reply->status > 299)
        co_return MrlError::request(u"HTTP "_s + QString::number(reply->status));
    if (sent.learnedPasswordForm && self) self->learnPasswordForm(sent.access);
    co_return MrlFetched{reply->body, std::move(sent.access)};
}

QCoro::Task<MrlResult<SubResponse>> MarluneServerStore::request(QString method, QString extraQuery,
                                                                CancelToken cancel) {
    MrlResult<MrlFetched> fetched = co_await fetch(std::move(method), std::move(extraQuery), cancel);
    if (!fetched) co_return fetched.error();
    co_return co_await judgedReplyOffMain(std::move(fetched).value().body);
}

QCoro::Task<MrlResult<MrlRows>> MarluneServerStore::fetchRows(QString method, QString extraQuery,
                                                              MrlReplyPart part, CancelToken cancel) {
    // Read before the await, so a flag changed while the request runs doesn't affect its rows;
    // pages reload on the raised generation instead.
    const bool strip = stripTrackNumbers_;
    MrlResult<MrlFetched> fetched = co_await fetch(std::move(method), std::move(extraQuery), cancel);
    if (!fetched) co_return fetched.error();
    // The configuration the request was signed with is the one its rows are made with.
    MrlFetched reply = std::move(fetched).value();
    MrlResult<MrlRows> rows =
        co_await rowsOffMain(std::move(reply.body), part, std::move(reply.access), strip);
    // Decoding on a worker takes time after the reply is in, so the token is checked once more
    // before rows are handed out.
    if (cancel.isCancelled()) co_return MrlError::cancelled();
    co_return rows;
}

QCoro::Task<MrlResult<MrlRows>> MarluneServerStore::load(MrlDest dest, CancelToken cancel) {
    using K = MrlDest::Kind;
    const QString simplify = simplifyGenres_ ? u"simplify=1"_s : QString();
    switch (dest.kind) {
    case K::artists:
        co_return co_await fetchRows(u"getArtists"_s, {}, MrlReplyPart::artistIndex, cancel);
    case K::artist:
        co_return co_await fetchRows(u"getArtist"_s, u"id="_s + mrlQueryEncoded(dest.id),
                                     MrlReplyPart::artistAlbums, cancel);
    case K::album:
        co_return co_await fetchRows(u"getAlbum"_s, u"id="_s + mrlQueryEncoded(dest.id),
                                     MrlReplyPart::albumSongs, cancel);
    case K::albums:
    case K::recent: {
        // The first page is loadMore at offset 0; albums and recent differ here in the list type
        // alone.
        MrlResult<QList<MrlAlbum>> albums = co_await loadMore(dest.pagedListType(), 0, cancel);
        if (!albums) co_return albums.error();
        co_return MrlRows(std::move(albums).value());
    }
    case K::songs:
        co_return co_await fetchRows(u"getRandomSongs"_s, u"size=100"_s, MrlReplyPart::randomSongs, cancel);
    case K::genres:
        co_return co_await fetchRows(u"getGenres"_s, simplify, MrlReplyPart::genres, cancel);
    case K::genre: {
        // For a genre named Jazz with simplified genres on, this becomes
        // "genre=Jazz&count=200&simplify=1"; with them off, the last parameter is left out.
        QString extra = u"genre="_s + mrlQueryEncoded(dest.name) + u"&count=200"_s;
        if (!simplify.isEmpty()) extra += u'&' + simplify;
        co_return co_await fetchRows(u"getSongsByGenre"_s, extra, MrlReplyPart::songsByGenre, cancel);
    }
    case K::mixes:
        co_return co_await fetchRows(u"getPlaylists"_s, {}, MrlReplyPart::mixes, cancel);
    case K::mix:
        co_return co_await fetchRows(u"getPlaylist"_s, u"id="_s + mrlQueryEncoded(dest.id) + u"&count=200"_s,
                                     MrlReplyPart::playlistSongs, cancel);
    }
    co_return MrlError::request(u"Bad request"_s);
}

QCoro::Task<MrlResult<QList<MrlAlbum>>> MarluneServerStore::loadMore(QString listType, qint64 offset,
                                                                     CancelToken cancel) {
    // offset counts albums, not pages: the second page of newest albums asks for
    // "type=newest&size=100&offset=100".
    const QString extra = u"type="_s + listType + u"&size="_s + QString::number(kAlbumPageSize) +
                          u"&offset="_s + QString::number(offset);
    MrlResult<MrlRows> rows = co_await fetchRows(u"getAlbumList2"_s, extra, MrlReplyPart::albumList, cancel);
    if (!rows) co_return rows.error();
    // std::get throws on another row type, so MrlReplyPart::albumList has to keep yielding a list
    // of albums.
    co_return std::get<QList<MrlAlbum>>(std::move(rows).value());
}

// One server method covers artists, albums and songs, so the two unwanted counts are set to 0.
// part must name the same kind as the non-zero count, or the rows are read from the wrong section
// of the reply.
QCoro::Task<MrlResult<MrlRows>> MarluneServerStore::search(QString query, MrlSearchKind kind,
                                                           CancelToken cancel) {
    QString extra = u"query="_s + mrlQueryEncoded(query);
    MrlReplyPart part = MrlReplyPart::searchedSongs;
    switch (kind) {
    case MrlSearchKind::artists:
        extra += u"&artistCount=60&albumCount=0&songCount=0"_s;
        part = MrlReplyPart::searchedArtists;
        break;
    case MrlSearchKind::albums:
        extra += u"&albumCount=60&artistCount=0&songCount=0"_s;
        part = MrlReplyPart::searchedAlbums;
        break;
    case MrlSearchKind::songs:
        extra += u"&songCount=80&albumCount=0&artistCount=0"_s;
        break;
    }
    co_return co_await fetchRows(u"search3"_s, extra, part, cancel);
}

QCoro::Task<> MarluneServerStore::loadStatus() {
    if (!isConfigured() || counts_) co_return;
    const std::optional<QUrl> url = parseServerURL(access_.baseURL + u"/marlune/v1/status"_s);
    if (!url) co_return;
    HttpRequest request{*url};
    request.acceptAnyStatus = true; // a readable body counts whatever the status
    const int generation = generation_;
    // After the await self has to be tested first, because generation_ can't be read once the
    // store is gone.
    const QPointer<MarluneServerStore> self(this);
    const HttpResult reply = co_await http_.send(request);
    // A reply for the previous server would keep the new server's counts from ever loading.
    if (!self || generation != generation_ || !reply) co_return;
    const std::optional<StatusResp> status = decodeStatusResp(reply->body);
    if (!status) co_return;
    const std::optional<MrlCounts> counts = countsFromStatus(*status);
    // Equal counts mean that another call filled them during the wait, so no second signal is
    // sent.
    if (!counts || counts == counts_) co_return;
    counts_ = counts;
    Q_EMIT countsChanged();
}

// Needs hubArt_ to be empty at the start and again before storing, so of two overlapping calls the
// first to finish with covers supplies them.
QCoro::Task<> MarluneServerStore::loadHubArt() {
    if (!isConfigured() || !hubArt_.isEmpty()) co_return;
    const int generation = generation_;
    const QPointer<MarluneServerStore> self(this);
    const MrlResult<SubResponse> reply = co_await request(u"getAlbumList2"_s, u"type=random&size=24"_s);
    if (!self || generation != generation_ || !reply) co_return;
    // Read now: the request may have learned that this server takes only the password form.
    const MrlServerAccess &access = access_;
    // An album without a cover id is looked up by its own id. With neither, the id is an empty
    // string; an address that comes back empty is skipped.
    QStringList art;
    if (reply->albumList2 && reply->albumList2->album)
        for (const SubAlbum &album : *reply->albumList2->album)
            if (QString url = access.coverArtURL(album.coverArt.value_or(album.id.value_or(QString())));
                !url.isEmpty())
                art.append(std::move(url));
    // Nothing to show: left empty, so the next showing of the hub asks again.
    if (art.isEmpty() || !hubArt_.isEmpty()) co_return;
    hubArt_ = std::move(art);
    Q_EMIT hubArtChanged();
}

// Returns without waiting for the replies; the discarded task runs on by itself. hubTask runs up
// to its first suspension inside this call, so hubLoading_ is already set when a second call tests
// it.
void MarluneServerStore::loadHub() {
    // One load per configuration at a time: the hub shown again while it loads asks nothing more.
    if (hubLoading_ && hubLoadGeneration_ == generation_) return;
    hubTask(this);
}

// Static with a QPointer argument, so that the task can outlive the store. The first lines use
// self unchecked because loadHub starts the task synchronously, while the store is alive.
QCoro::Task<> MarluneServerStore::hubTask(QPointer<MarluneServerStore> self) {
    const int generation = self->generation_;
    self->hubLoading_ = true;
    self->hubLoadGeneration_ = generation;
    co_await self->loadHubArt();
    if (self) co_await self->loadStatus();
    // A newer task may have taken over the flag: when the task of generation 3 ends while
    // generation 4 is loading, hubLoadGeneration_ is 4 and the flag stays set.
    if (self && self->hubLoadGeneration_ == generation) self->hubLoading_ = false;
}

// The app:: prefix is needed because the member hides the free function of the same name; the same
// goes for refreshedChannel.
Channel MarluneServerStore::songChannel(const SubSong &song) const {
    return app::songChannel(song, access_, stripTrackNumbers_);
}

Channel MarluneServerStore::refreshedChannel(const Channel &channel) const {
    return app::refreshedChannel(channel, access_);
}

// Accepts a channel id or a bare song id: "mrl-42" becomes "42", while "mrl-" alone leaves nothing
// and gives no result without asking the server.
QCoro::Task<std::optional<MrlTrackAudio>> MarluneServerStore::trackAudio(QString songId) {
    if (songId.startsWith(u"mrl-"_s)) songId.remove(0, 4);
    if (!isConfigured() || songId.isEmpty()) co_return std::nullopt;
    const MrlResult<SubResponse> reply = co_await request(u"getSong"_s, u"id="_s + mrlQueryEncoded(songId));
    if (!reply) co_return std::nullopt;
    co_return trackAudioFromResponse(*reply);
}

// Goes through sendSigned like a library request, so a server that refuses tokens is retried here
// too, and the form it learns is remembered for the configure() that may follow. http must outlive
// the task, which holds it by reference.
QCoro::Task<MrlLoginResult> MarluneServerStore::testLogin(HttpClient &http, QString address, QString user,
                                                          QString pass, MrlFallbackLogin fallback,
                                                          std::chrono::milliseconds timeout) {
    const QString base = normalizeServerURL(address);
    if (base.isEmpty()) co_return MrlLoginResult{u"Enter a server address"_s, true};
    const MrlServerAccess access(base, trimSpaces(user), pass, fallback, MrlLoginForms::formFor(base));
    const SignedReply sent = co_await sendSigned(http, access, u"/rest/ping.view"_s, {}, timeout,
                                                 HttpRequest::BodyLimit::Standard, {});
    if (!sent.reply) co_return MrlLoginResult{u"That address isn't valid"_s, true};
    const HttpResult &reply = *sent.reply;
    if (!reply) co_return MrlLoginResult{serverErrorMessage(reply.error()), true};
    if (reply->status < 200 || reply->status > 299)
        co_return MrlLoginResult{u"Server answered HTTP "_s + QString::number(reply->status), true};
    const std::optional<SubEnvelope> envelope = decodeSubEnvelope(reply->body);
    // A web page served with status 200 ends here: the host answers, but not with the expected
    // envelope.
    if (!envelope) co_return MrlLoginResult{u"That address is not an Marlune Server"_s, true};
    const SubResponse &response = envelope->subsonicResponse;
    if (response.status == u"failed"_s) {
        if (response.error && response.error->message)
            co_return MrlLoginResult{shownServerMessage(*response.error->message), true};
        co_return MrlLoginResult{u"Server rejected the login"_s, true};
    }
    // The version may be missing; the login still counts as passed, since failed is what decides.
    co_return MrlLoginResult{response.serverVersion, false};
}

} // namespace marlune::app

#include "moc_MarluneServerStore.cpp"
