// Wire formats of the local stream server: request heads, reply heads, the WAV header and the cast files.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace marlune::streamserver {

// Capture format: signed 16-bit little-endian PCM, 44100 Hz, two interleaved channels.
inline constexpr int kSampleRate = 44100;
inline constexpr int kChannelCount = 2;
inline constexpr int kBytesPerFrame = 4;
inline constexpr qint64 kBytesPerSecond = 176400;

struct HttpRequestHead {
    QString method;           // empty when the request line has none
    QString path;             // "/" when the request line has none
    bool fromSpeaker = false; // the whole request mentions "sonos" in any letter case
};

// Parses what one receive delivered; bytes that are not UTF-8 count as an empty request.
HttpRequestHead parseRequestHead(const QByteArray &bytes);

// The 44-byte header of an endless WAV stream; none when the byte rate or block align overflow.
std::optional<QByteArray> wavHeader(quint32 sampleRate, quint16 channelCount);

// Reply heads sent byte for byte.
QByteArray wavReplyHead();
QByteArray castUnavailableReply();
QByteArray castBadNameReply();
QByteArray castNotFoundReply();
QByteArray castFileReplyHead(const QString &contentType, qint64 bodyLength);

// The fixed master playlist that points a cast receiver at the session's media playlist.
QByteArray castMasterPlaylist();

QString castContentType(const QString &fileName);

// The file name of a cast request with its query cut off; none when it must be refused (400):
// empty, or able to leave the cast folder.
std::optional<QString> castFileName(const QString &nameAfterCast);

struct StreamStart {
    qint64 position = 0; // where the cushion begins, before frame alignment (as logged)
    qint64 aligned = 0;  // the same position on a whole frame
};

// A speaker stream starts at least ten seconds behind the end of the capture.
StreamStart streamStartPosition(qint64 captureSize, int cushionSeconds);

// Seconds before the n-th upstream reconnect: half a second more each time, at most five.
double reconnectDelaySeconds(qint64 attempt);

} // namespace marlune::streamserver
