#include "StreamProtocol.h"

#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace marlune::streamserver {

namespace {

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

QString firstNonEmptyLine(const QString &text) {
    qsizetype start = 0;
    const qsizetype length = text.size();
    while (start < length) {
        qsizetype end = start;
        while (end < length && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        if (end > start) return text.mid(start, end - start);
        start = end + 1;
    }
    return {};
}

} // namespace

HttpRequestHead parseRequestHead(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) text.clear();

    HttpRequestHead head;
    const QStringList pieces = firstNonEmptyLine(text).split(u' ', Qt::SkipEmptyParts);
    head.method = pieces.value(0);
    head.path = pieces.size() > 1 ? pieces[1] : QStringLiteral("/");
    head.fromSpeaker = text.contains(u"sonos", Qt::CaseInsensitive);
    return head;
}

std::optional<QByteArray> wavHeader(quint32 sampleRate, quint16 channelCount) {
    const quint64 byteRate = quint64(sampleRate) * channelCount * 2;
    const quint32 blockAlign = quint32(channelCount) * 2;
    if (byteRate > std::numeric_limits<quint32>::max() || blockAlign > std::numeric_limits<quint16>::max())
        return std::nullopt;

    QByteArray header;
    header.reserve(44);
    header.append("RIFF", 4);
    appendLE32(header, 0xFFFFFFFFu);
    header.append("WAVE", 4);
    header.append("fmt ", 4);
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

QByteArray wavReplyHead() {
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nCache-Control: no-cache\r\n"
                             "Connection: close\r\n\r\n");
}

QByteArray castUnavailableReply() {
    return QByteArrayLiteral(
        "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

QByteArray castBadNameReply() {
    return QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

QByteArray castNotFoundReply() {
    return QByteArrayLiteral("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

QByteArray castFileReplyHead(const QString &contentType, qint64 bodyLength) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType.toUtf8() +
           "\r\nCache-Control: no-cache\r\nContent-Length: " + QByteArray::number(bodyLength) +
           "\r\nAccess-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: *\r\nConnection: "
           "close\r\n\r\n";
}

QByteArray castMasterPlaylist() {
    return QByteArrayLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-INDEPENDENT-SEGMENTS\n"
                             "#EXT-X-STREAM-INF:BANDWIDTH=200000,CODECS=\"mp4a.40.2\"\nplaylist.m3u8\n");
}

QString castContentType(const QString &fileName) {
    if (fileName.endsWith(u".m3u8")) return QStringLiteral("application/vnd.apple.mpegurl");
    if (fileName.endsWith(u".ts")) return QStringLiteral("video/mp2t");
    return QStringLiteral("application/octet-stream");
}

std::optional<QString> castFileName(const QString &nameAfterCast) {
    QString name = nameAfterCast;
    qsizetype first = 0;
    while (first < nameAfterCast.size() && nameAfterCast[first] == u'?')
        ++first;
    if (first < nameAfterCast.size()) {
        const qsizetype next = nameAfterCast.indexOf(u'?', first);
        name = nameAfterCast.mid(first, next < 0 ? -1 : next - first);
    }
    if (name.isEmpty() || name.contains(u'/') || name.contains(u"..")) return std::nullopt;
    return name;
}

StreamStart streamStartPosition(qint64 captureSize, int cushionSeconds) {
    const qint64 back = qint64(std::max(cushionSeconds, 10)) * kBytesPerSecond;
    const qint64 start = std::max<qint64>(captureSize - back, 0);
    return {start, start - start % kBytesPerFrame};
}

double reconnectDelaySeconds(qint64 attempt) {
    return std::min(double(attempt) * 0.5, 5.0);
}

} // namespace marlune::streamserver
