/*
 * Builds the player API and stream addresses from the account settings and fetches one reply body
 * at a time. playerApiBody gets its address from playerApiURL, sends a single GET and returns the
 * raw bytes or a failure; decoding is left to the templates in the header. No state is kept
 * between calls, so each request depends on its arguments alone.
 */
#include "Marlune/sources/ProviderClient.h"

#include "Marlune/platform/HttpClient.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {
constexpr qsizetype kSnippetBytes = 200;
} // namespace

// A text of slashes alone, such as "///", ends with begin and end both at 3 and gives an empty
// string.
QString trimSlashes(const QString &serverUrl) {
    qsizetype begin = 0;
    qsizetype end = serverUrl.size();
    while (begin < end && serverUrl[begin] == u'/')
        ++begin;
    while (end > begin && serverUrl[end - 1] == u'/')
        --end;
    return serverUrl.sliced(begin, end - begin);
}

// Only the login is encoded here; `action` and `extra` go in as given, so a caller must encode any
// reserved characters in them first.
QUrl playerApiURL(const QString &action, const QString &extra, const AppSettings &settings) {
    QStringList parts{u"username="_s + percentEncoded(settings.username),
                      u"password="_s + percentEncoded(settings.password), u"action="_s + action};
    if (!extra.isEmpty()) parts.append(extra);
    const QString text = trimSlashes(settings.serverUrl) + u"/player_api.php?"_s + parts.join(u'&');
    QUrl url(text, QUrl::StrictMode);
    // Both parts are checked because "myhost:8080" without a scheme parses as scheme "myhost" with
    // no host.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return {};
    return url;
}

// `base` is used untrimmed: one ending in "/" would give "//live/".
QString providerStreamURL(const QString &base, const QString &username, const QString &password,
                          qint64 streamId) {
    return base + u"/live/"_s + percentEncoded(username) + u'/' + percentEncoded(password) + u'/' +
           QString::number(streamId) + u".m3u8"_s;
}

QString providerSnippet(const QByteArray &body) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body.left(kSnippetBytes));
    return decoder.hasError() ? QString() : text.trimmed();
}

// The texts and settings are taken by value so they outlive each suspension; `http` is a reference
// and must live until the task ends.
QCoro::Task<SourceResult<QByteArray>> playerApiBody(HttpClient &http, QString action, QString extra,
                                                    AppSettings settings) {
    const QUrl url = playerApiURL(action, extra, settings);
    if (url.isEmpty())
        co_return APIError::invalidURL(APIError::addressProblem(settings.serverUrl, false)
                                           .value_or(APIError::InvalidURL::Reason::unknown));

    HttpRequest request{url};
    request.timeout = provider::kTimeout;
    request.bodyLimit = HttpRequest::BodyLimit::List; // tens of thousands of channels or guide entries
    // Lets a refused request come back as a reply, so its body is still there for the snippet
    // below.
    request.acceptAnyStatus = true;
    request.setHeader("User-Agent", provider::kUserAgent);
    const HttpResult reply = co_await http.send(request);
    if (!reply) co_return SourceFailure(reply.error(), provider::kTimeout);
    if (reply->status != 200) co_return APIError::httpError(reply->status, providerSnippet(reply->body));
    co_return reply->body;
}

} // namespace marlune::app
