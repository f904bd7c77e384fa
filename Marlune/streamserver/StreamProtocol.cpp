/*
 * Turns raw request bytes into a checked request, and builds the reply heads, WAV header and
 * playlist text that the server sends. RequestHeadReader gathers bytes over repeated feed() calls
 * until the head is complete, then parse() validates it in one pass and fills the request only if
 * all of it holds. Once a result other than Incomplete is reached, it is final for that reader.
 * The remaining functions keep no state: they judge cast file names, make client text fit for the
 * log, and work out stream offsets and reconnect delays.
 */
#include "StreamProtocol.h"

#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace marlune::streamserver {

namespace {

// RIFF fields are little-endian whatever the host's byte order. The length is passed explicitly
// because the bytes may contain zeros: 16 becomes 10 00 00 00.
void appendLE32(QByteArray &out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLE16(QByteArray &out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

bool isTokenChar(char c) {
    const auto u = uchar(c);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return true;
    // strchr also matches the terminating zero of its set, so NUL has to be excluded first.
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const QByteArray &text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isControl(char c) {
    return uchar(c) < 0x20 || uchar(c) == 0x7f;
}

bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work only when its result is converted to a QString, so this otherwise
    // unread variable must stay. The stateless flag makes a sequence cut off at the end count as
    // an error.
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// The path of an origin-form ("/p?q"), absolute-form ("http://host/p?q") or asterisk-form target.
std::optional<QByteArray> targetPath(const QByteArray &target) {
    QByteArray rest;
    if (target.startsWith('/') || target == "*") {
        rest = target;
    } else {
        const qsizetype separator = target.indexOf("://");
        // Rejects a missing scheme as well as an empty one.
        if (separator <= 0) return std::nullopt;
        const QByteArray scheme = target.left(separator).toLower();
        if (scheme != "http" && scheme != "https") return std::nullopt;
        const QByteArray afterScheme = target.mid(separator + 3);
        qsizetype authorityEnd = 0;
        while (authorityEnd < afterScheme.size() && afterScheme[authorityEnd] != '/' &&
               afterScheme[authorityEnd] != '?')
            ++authorityEnd;
        if (authorityEnd == 0) return std::nullopt;
        rest = afterScheme.mid(authorityEnd);
        if (!rest.startsWith('/')) rest.prepend('/');
    }
    // The query is cut off before percent-decoding, so an encoded "%3F" stays part of the path.
    const qsizetype query = rest.indexOf('?');
    return query < 0 ? rest : rest.left(query);
}

std::optional<QByteArray> percentDecoded(const QByteArray &raw) {
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out += raw[i];
            continue;
        }
        // Both hex digits must be present: "%41" gives "A", while "%4" at the end fails. Decoding
        // happens once, so "%2541" ends as "%41".
        if (i + 2 >= raw.size() || !std::isxdigit(uchar(raw[i + 1])) || !std::isxdigit(uchar(raw[i + 2])))
            return std::nullopt;
        out += char(QByteArray::fromHex(raw.mid(i + 1, 2)).at(0));
        i += 2;
    }
    return out;
}

// simplified() trims the line and collapses whitespace, so two remaining spaces mean at least
// three words. "GET /x" has one and counts as having no version.
bool hasVersion(QByteArrayView requestLine) {
    return QByteArray(requestLine.data(), requestLine.size()).simplified().count(' ') >= 2;
}

} // namespace

RequestHeadReader::State RequestHeadReader::feed(QByteArrayView bytes) {
    // Bytes that arrive after a final state are ignored.
    if (state_ != State::Incomplete) return state_;
    buffer_.append(bytes.first(std::min(bytes.size(), room())));
    for (qsizetype i = scanned_; i < buffer_.size(); ++i) {
        if (buffer_[i] != '\n') continue;
        qsizetype end = i;
        // The guard keeps the index from reaching -1 when the buffer starts with a newline.
        // Looking back in the buffer also handles a CR and LF that arrive in separate feeds.
        if (end > lineStart_ && buffer_[end - 1] == '\r') --end;
        const bool empty = end == lineStart_;
        if (requestLineStart_ < 0) {
            // Empty lines before the request line are tolerated; a line without a version has no headers.
            if (!empty) {
                requestLineStart_ = lineStart_;
                // Without a version no blank line need follow, so waiting for one could last until
                // the request deadline.
                if (!hasVersion(QByteArrayView(buffer_).sliced(lineStart_, end - lineStart_)))
                    return state_ = parse(i + 1);
            }
        } else if (empty) {
            return state_ = parse(i + 1);
        }
        lineStart_ = i + 1;
    }
    // The next feed scans only new bytes, while lineStart_ still remembers where an unfinished
    // line began.
    scanned_ = buffer_.size();
    // Checked after the scan, so a complete head is judged by its own length in parse(), not by
    // what follows it.
    if (buffer_.size() > kMaxRequestHeadBytes) state_ = State::TooLarge;
    return state_;
}

RequestHeadReader::State RequestHeadReader::parse(qsizetype headEnd) {
    if (headEnd > kMaxRequestHeadBytes) return State::TooLarge;
    // Header values are Latin-1 text (bytes past ASCII are allowed there); the request line is checked on
    // its own below.
    const QByteArray head = buffer_.left(headEnd);

    // Starting at the request line skips the tolerated empty lines before it, though they still
    // count towards the size limit.
    QList<QByteArray> lines = head.mid(requestLineStart_).split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r')) line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) return State::Malformed;

    const QByteArray &requestLine = lines.first();
    // Only spaces separate words below. A tab, which hasVersion() accepts as whitespace, or a
    // stray CR is refused here.
    if (std::any_of(requestLine.begin(), requestLine.end(), isControl)) return State::Malformed;
    const QList<QByteArray> pieces = requestLine.split(' ');
    QList<QByteArray> words;
    for (const QByteArray &piece : pieces) {
        if (!piece.isEmpty()) words.append(piece);
    }
    // Runs of spaces were dropped above, so two words are a request without a version and three
    // include one.
    if (words.size() < 2 || words.size() > 3 || !isToken(words[0])) return State::Malformed;
    if (words.size() == 3 && words[2] != "HTTP/1.1" && words[2] != "HTTP/1.0") return State::Malformed;
    const QByteArray &target = words[1];
    if (std::any_of(target.begin(), target.end(), [](char c) { return uchar(c) > 0x7e; }))
        return State::Malformed;
    const std::optional<QByteArray> rawPath = targetPath(target);
    if (!rawPath) return State::Malformed;
    const std::optional<QByteArray> path = percentDecoded(*rawPath);
    // These checks need the decoded path: "%00" and "%FF" are plain ASCII until then.
    if (!path || path->contains('\0') || !isValidUtf8(*path)) return State::Malformed;

    QByteArray userAgent;
    bool haveUserAgent = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // A line folded onto the previous one is refused rather than guessed at.
        if (line.startsWith(' ') || line.startsWith('\t')) return State::Malformed;
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon, an empty name, and a space before the colon as in "Host
        // : a".
        if (colon <= 0 || !isToken(line.left(colon))) return State::Malformed;
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (std::any_of(value.begin(), value.end(), [](char c) { return isControl(c) && c != '\t'; }))
            return State::Malformed;
        // The first User-Agent wins; later ones are still validated but not used.
        if (!haveUserAgent && line.left(colon).compare("User-Agent", Qt::CaseInsensitive) == 0) {
            userAgent = value;
            haveUserAgent = true;
        }
    }

    request_.method = QString::fromLatin1(words[0]);
    request_.path = QString::fromUtf8(*path);
    request_.target = target;
    // This is only what the client claims. route() also requires the peer to be a host of the
    // playing group.
    request_.fromSpeaker = QString::fromLatin1(userAgent).contains(u"sonos", Qt::CaseInsensitive);
    return State::Complete;
}

std::optional<QByteArray> wavHeader(quint32 sampleRate, quint16 channelCount) {
    // Computed in 64 bits so that an overflow is seen instead of wrapping. 44100 Hz stereo gives
    // 176400 bytes a second and 4 a frame; 32768 channels would need a block of 65536, which
    // doesn't fit its 16-bit field.
    const quint64 byteRate = quint64(sampleRate) * channelCount * 2;
    const quint32 blockAlign = quint32(channelCount) * 2;
    if (byteRate > std::numeric_limits<quint32>::max() || blockAlign > std::numeric_limits<quint16>::max())
        return std::nullopt;

    QByteArray header;
    header.reserve(44);
    header.append("RIFF", 4);
    // A live stream has no known length, so both size fields carry the largest value.
    appendLE32(header, 0xFFFFFFFFu);
    header.append("WAVE", 4);
    header.append("fmt ", 4);
    // The format block is 16 bytes long, and the format code 1 after it means uncompressed PCM.
    appendLE32(header, 16);
    appendLE16(header, 1);
    appendLE16(header, channelCount);
    appendLE32(header, sampleRate);
    appendLE32(header, quint32(byteRate));
    appendLE16(header, quint16(blockAlign));
    appendLE16(header, 16);
    header.append("data", 4);
    appendLE32(header, 0xFFFFFFFFu);
    return header;
}

// There is no Content-Length because the end of the connection marks the end of the audio.
QByteArray wavReplyHead() {
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nCache-Control: no-cache\r\n"
                             "Connection: close\r\n\r\n");
}

QByteArray emptyReply(int status) {
    const char *reason = "Bad Request";
    switch (status) {
    case 404:
        reason = "Not Found";
        break;
    case 405:
        reason = "Method Not Allowed";
        break;
    case 431:
        reason = "Request Header Fields Too Large";
        break;
    case 503:
        reason = "Service Unavailable";
        break;
    default:
        // Any other status is sent as 400, so the number and the reason always agree.
        status = 400;
        break;
    }
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (status == 405) reply += "Allow: GET, HEAD\r\n";
    reply += "Connection: close\r\nContent-Length: 0\r\n\r\n";
    return reply;
}

// For a HEAD request the length is still that of the whole file, although no body follows.
QByteArray castFileReplyHead(const QString &contentType, qint64 bodyLength) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType.toUtf8() +
           "\r\nCache-Control: no-cache\r\nContent-Length: " + QByteArray::number(bodyLength) +
           "\r\nAccess-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: *\r\nConnection: "
           "close\r\n\r\n";
}

// The relative entry resolves next to the master, so the client then asks for /cast/playlist.m3u8,
// which is read from the cast folder.
QByteArray castMasterPlaylist() {
    return QByteArrayLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-INDEPENDENT-SEGMENTS\n"
                             "#EXT-X-STREAM-INF:BANDWIDTH=200000,CODECS=\"mp4a.40.2\"\nplaylist.m3u8\n");
}

QString castContentType(const QString &fileName) {
    if (fileName.endsWith(u".m3u8")) return QStringLiteral("application/vnd.apple.mpegurl");
    if (fileName.endsWith(u".ts")) return QStringLiteral("video/mp2t");
    return QStringLiteral("application/octet-stream");
}

// Accepts "seg-12.ts" but not ".ts", "a.b.ts" or "../x.ts", because no dot or slash may come
// before the last dot. The extension is case-sensitive.
std::optional<QString> castFileName(const QString &nameAfterCast) {
    const qsizetype dot = nameAfterCast.lastIndexOf(u'.');
    if (dot <= 0) return std::nullopt;
    const QStringView extension = QStringView(nameAfterCast).sliced(dot + 1);
    if (extension != u"ts" && extension != u"m3u8") return std::nullopt;
    for (qsizetype i = 0; i < dot; ++i) {
        const char16_t c = nameAfterCast[i].unicode();
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                             (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!allowed) return std::nullopt;
    }
    return nameAfterCast;
}

QString loggableText(QByteArrayView raw) {
    constexpr qsizetype kMaxCharacters = 200;
    QString text;
    for (const char c : raw) {
        QString piece;
        // Doubling the backslash keeps a literal "\x0a" in the input distinct from an escaped
        // newline.
        if (c == '\\')
            piece = QStringLiteral("\\\\");
        else if (uchar(c) >= 0x20 && uchar(c) < 0x7f)
            piece = QChar::fromLatin1(c);
        else
            piece = QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
        // Stops before a piece that would not fit, so an escape is never cut in half. The dots
        // come on top of the limit.
        if (text.size() + piece.size() > kMaxCharacters) {
            text += QStringLiteral("...");
            break;
        }
        text += piece;
    }
    return text;
}

StreamStart streamStartPosition(qint64 captureSize, int cushionSeconds) {
    // The cushion is at least 10 s, the same floor streamPCM() uses when the capture restarts.
    const qint64 back = qint64(std::max(cushionSeconds, 10)) * kBytesPerSecond;
    const qint64 start = std::max<qint64>(captureSize - back, 0);
    // Reading must begin on a whole frame, or samples and channels would be misaligned. At 176400
    // bytes a second and 4 a frame, a capture of 2000003 bytes with a 10 s cushion starts at
    // 236003, aligned to 236000.
    return {start, start - start % kBytesPerFrame};
}

double reconnectDelaySeconds(qint64 attempt) {
    // Grows by half a second per attempt: 0.5 s for the first, 2 s for the fourth, and 5 s from
    // the tenth on.
    return std::min(double(attempt) * 0.5, 5.0);
}

} // namespace marlune::streamserver
