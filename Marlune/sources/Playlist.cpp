#include "Marlune/sources/Playlist.h"

#include "Marlune/model/CoreBridge.h"
#include "Marlune/platform/HttpClient.h"

#include <QFile>
#include <QFuture>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cstdint>
#include <optional>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

constexpr qsizetype kSnippetBytes = 200;
// Bodies above this size are decoded and parsed on a worker thread so the window stays responsive.
constexpr qsizetype kOffThreadBytes = 256 * 1024;

constexpr std::uint32_t kFnvOffset = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

inline void fnvByte(std::uint32_t &hash, std::uint8_t byte) {
    hash ^= byte;
    hash *= kFnvPrime;
}

// FNV-1a over the UTF-8 form of UTF-16 text, without building the UTF-8 copy.
std::uint32_t fnv1aUtf8(QStringView text) {
    std::uint32_t hash = kFnvOffset;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            fnvByte(hash, std::uint8_t(c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD; // a lone surrogate encodes as the replacement character
        }
        if (c < 0x800) {
            fnvByte(hash, std::uint8_t(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            fnvByte(hash, std::uint8_t(0xE0 | (c >> 12)));
            fnvByte(hash, std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
        } else {
            fnvByte(hash, std::uint8_t(0xF0 | (c >> 18)));
            fnvByte(hash, std::uint8_t(0x80 | ((c >> 12) & 0x3F)));
            fnvByte(hash, std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
        }
        fnvByte(hash, std::uint8_t(0x80 | (c & 0x3F)));
    }
    return hash;
}

QString hex8(std::uint32_t value) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    QString out(8, Qt::Uninitialized);
    QChar *d = out.data();
    for (int i = 7; i >= 0; --i) {
        d[i] = QChar(kDigits[value & 0xF]);
        value >>= 4;
    }
    return out;
}

// Value of `name="..."`: the text between the quote after the first `name="` and the next quote.
QString quotedAttribute(QStringView attributes, QStringView name) {
    qsizetype from = 0;
    while (true) {
        const qsizetype at = attributes.indexOf(name, from);
        if (at < 0) return {};
        const qsizetype open = at + name.size();
        if (open + 1 < attributes.size() && attributes[open] == u'=' && attributes[open + 1] == u'"') {
            const qsizetype close = attributes.indexOf(u'"', open + 2);
            if (close < 0) return {};
            return attributes.sliced(open + 2, close - open - 2).toString();
        }
        from = at + 1;
    }
}

// The comma before the name: the first one outside double-quoted values, so a comma in a quoted
// attribute or in the title stays; when the quotes do not pair up, the last comma of the line.
// The core's "m3u.parse" finds the same comma.
qsizetype nameComma(QStringView line) {
    if (line.count(u'"') % 2 != 0) return line.lastIndexOf(u',');
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u',' && !quoted)
            return i;
    }
    return -1;
}

QString utf8Snippet(const QByteArray &body) {
    const QByteArray head = body.left(kSnippetBytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(head);
    return decoder.hasError() ? QString() : text;
}

QList<Channel> parseM3UText(const QString &text) {
    return parseM3U(text);
}

// Whether the core's stable hash is the function computed here, asked once per process with a
// probe that covers multi-byte characters. A playlist of 100,000 entries then costs no 100,000
// core calls, and its ids still agree with the core's.
bool coreHashIsLocalHash() {
    static const bool same = [] {
        const QString probe = u"http://probe.test/caf\u00e9/\U0001F3B5?a=1&b=\u00fc"_s;
        try {
            return CoreBridge::typedCall<QString>("channel.stableHash", StringMap{{"value", probe}}) ==
                   localStableHash(probe);
        } catch (const std::exception &) {
            return false;
        }
    }();
    return same;
}

} // namespace

QString localStableHash(QStringView text) {
    return hex8(fnv1aUtf8(text));
}

QString stableHash(QStringView text) {
    try {
        QString answer =
            CoreBridge::typedCall<QString>("channel.stableHash", StringMap{{"value", text.toString()}});
        if (!answer.isEmpty()) return answer;
    } catch (const std::exception &) {
    }
    return localStableHash(text);
}

QString decodePlaylistText(const QByteArray &bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(view);
}

ExtinfFields parseExtinf(QStringView line) {
    ExtinfFields fields;
    const qsizetype comma = nameComma(line);
    QStringView attributes = line;
    if (comma >= 0) {
        fields.name = line.sliced(comma + 1).trimmed().toString();
        attributes = line.first(comma);
    }
    fields.logo = quotedAttribute(attributes, u"tvg-logo");
    fields.group = quotedAttribute(attributes, u"group-title");
    return fields;
}

QList<Channel> parseM3U(QStringView text) {
    // Lines are views into `text`; trimming also drops the CR of CR LF files.
    QList<QStringView> lines;
    lines.reserve(text.count(u'\n') + 1);
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            lines.append(text.sliced(start).trimmed());
            break;
        }
        lines.append(text.sliced(start, end - start).trimmed());
        start = end + 1;
    }

    const bool localIds = coreHashIsLocalHash();
    QList<Channel> channels;
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!lines[i].startsWith(u"#EXTINF:")) continue;
        qsizetype urlLine = i + 1;
        while (urlLine < n && (lines[urlLine].isEmpty() || lines[urlLine].startsWith(u'#')))
            ++urlLine;
        // No URL before the end: this entry is dropped, and so is every later one, whose search
        // would cover the same lines (going on made a list of bare #EXTINF lines quadratic).
        if (urlLine >= n) break;
        ExtinfFields fields = parseExtinf(lines[i]);
        const QStringView url = lines[urlLine];
        const QString hash = localIds ? localStableHash(url) : stableHash(url);
        channels.append(Channel{u"m3u-"_s + hash, std::move(fields.name), std::move(fields.logo),
                                std::move(fields.group), url.toString()});
        i = urlLine;
    }
    return channels;
}

QCoro::Task<QList<Channel>> parseM3UOffThread(QString text) {
    if (text.size() < kOffThreadBytes) co_return parseM3U(text);
    // A plain function and a copied argument: GCC 12 mishandles lambdas kept in coroutine frames.
    QFuture<QList<Channel>> future = QtConcurrent::run(parseM3UText, text);
    QList<Channel> channels = co_await future;
    co_return channels;
}

namespace {
// A playlist file the user picked (copied into the documents folder), read and decoded whole.
std::optional<QString> readPlaylistFile(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return decodePlaylistText(file.readAll());
}
} // namespace

QCoro::Task<SourceResult<QString>> fetchPlaylistText(HttpClient &http, QString url) {
    const QUrl parsed = outsideUrl(url);
    if (parsed.isValid() && parsed.isLocalFile()) {
        QFuture<std::optional<QString>> future = QtConcurrent::run(readPlaylistFile, parsed.toLocalFile());
        std::optional<QString> text = co_await future;
        if (!text) {
            HttpError error;
            error.networkError = QNetworkReply::ContentNotFoundError;
            co_return SourceFailure(error);
        }
        co_return std::move(*text);
    }
    if (const auto problem = APIError::addressProblem(url, true))
        co_return SourceFailure(APIError::invalidURL(*problem));
    if (!parsed.isValid() || parsed.host().isEmpty()) co_return SourceFailure(APIError::invalidURL());

    HttpRequest request{parsed};
    request.timeout = playlist::kTimeout;
    request.bodyLimit = HttpRequest::BodyLimit::List;
    // A playlist address with the provider's login in it never follows a redirect to plain http.
    if (!carriesLogin(parsed)) request.redirects = HttpRequest::Redirects::Any;
    request.acceptAnyStatus = true;
    request.setHeader("User-Agent", playlist::kUserAgent);
    const HttpResult reply = co_await http.send(request);
    if (!reply) co_return SourceFailure(reply.error(), playlist::kTimeout);
    if (reply->status >= 400)
        co_return SourceFailure(APIError::playlistHttpError(reply->status, utf8Snippet(reply->body)));

    const QByteArray body = reply->body;
    if (body.size() < kOffThreadBytes) co_return decodePlaylistText(body);
    QFuture<QString> future = QtConcurrent::run(decodePlaylistText, body);
    QString text = co_await future;
    co_return text;
}

} // namespace marlune::app
