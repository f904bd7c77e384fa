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

// A request head may take this many bytes, its closing empty line included.
inline constexpr qsizetype kMaxRequestHeadBytes = 16 * 1024;

struct HttpRequest {
    QString method;           // as sent: methods are case-sensitive
    QString path;             // the target's path, percent-decoded, without its query
    QByteArray target;        // the target as sent, for the log
    bool fromSpeaker = false; // the User-Agent header names "sonos" in any letter case (any host can say so)
};

// Collects one request head from the bytes of as many reads as it takes: the request line and the
// headers up to their empty line (a request line without a version ends the head on its own).
class RequestHeadReader {
public:
    enum class State { Incomplete, Complete, Malformed, TooLarge };

    // Takes the next received bytes; bytes after the head, or past the limit, are ignored.
    State feed(QByteArrayView bytes);
    State state() const { return state_; }
    // How many more bytes are worth reading: one past the limit shows that the head is too large.
    qsizetype room() const {
        return state_ == State::Incomplete ? kMaxRequestHeadBytes + 1 - buffer_.size() : 0;
    }
    // The parsed request, once the state is Complete.
    const HttpRequest &request() const { return request_; }

private:
    State parse(qsizetype headEnd);

    QByteArray buffer_;
    qsizetype scanned_ = 0;           // bytes already searched for line ends
    qsizetype lineStart_ = 0;         // where the line being received begins
    qsizetype requestLineStart_ = -1; // where the request line begins, once a non-empty line was seen
    State state_ = State::Incomplete;
    HttpRequest request_;
};

// The 44-byte header of an endless WAV stream; none when the byte rate or block align overflow.
std::optional<QByteArray> wavHeader(quint32 sampleRate, quint16 channelCount);

// Reply heads sent byte for byte.
QByteArray wavReplyHead();
// A reply without a body for 400, 404, 405, 431 or 503.
QByteArray emptyReply(int status);
QByteArray castFileReplyHead(const QString &contentType, qint64 bodyLength);

// The fixed master playlist that points a cast receiver at the session's media playlist.
QByteArray castMasterPlaylist();

QString castContentType(const QString &fileName);

// The name of a cast file (the decoded path after "/cast/"), or none when it must be refused (400):
// only letters, digits, "_" and "-" followed by ".ts" or ".m3u8", so no name can leave the cast folder
// or reach anything else a file name can open.
std::optional<QString> castFileName(const QString &nameAfterCast);

// Request text for the log: bytes outside printable ASCII escaped as \xNN, cut to 200 characters.
QString loggableText(QByteArrayView raw);

struct StreamStart {
    qint64 position = 0; // where the cushion begins, before frame alignment (as logged)
    qint64 aligned = 0;  // the same position on a whole frame
};

// A speaker stream starts at least ten seconds behind the end of the capture.
StreamStart streamStartPosition(qint64 captureSize, int cushionSeconds);

// Seconds before the n-th upstream reconnect: half a second more each time, at most five.
double reconnectDelaySeconds(qint64 attempt);

} // namespace marlune::streamserver
