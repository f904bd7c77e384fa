// The ffmpeg command line of a stream-server session: raw PCM for speakers plus an HLS ladder for casting.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace marlune::streamserver {

// Only network sources reach ffmpeg: "file:", "concat:" and the like would let a playlist entry make the
// server read local files and serve them to the network.
bool isAllowedUpstream(const QUrl &source);

// An HLS source: its path ends ".m3u8" in any letter case.
bool isHlsSource(const QUrl &source);

// "-live_start_index" and "-N" for an HLS source with a positive segment count, else nothing.
QStringList inputArguments(const QUrl &source, std::optional<int> liveStartSegments);

// The full list (49 elements, 51 with input arguments); capturePath is the raw PCM output.
QStringList ffmpegArguments(const QUrl &source, const QString &capturePath, const QString &hlsDir,
                            std::optional<int> liveStartSegments);

// Index of the capture path: the element after the first "-f" "s16le" pair, or -1.
qsizetype capturePathIndex(const QStringList &arguments);

// The list as logged: the element after the first "-i" passed through the URL redactor.
QStringList argumentsForLog(QStringList arguments, const std::function<QString(const QString &)> &redactUrl);

// One chunk of ffmpeg's error output as logged: every address replaced by "<url>", trimmed.
QString scrubFFmpegOutput(const QString &chunk);

} // namespace marlune::streamserver
