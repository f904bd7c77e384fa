// The ffmpeg command line of a stream-server session: raw PCM for speakers plus an HLS ladder for casting.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace marlune::streamserver {

// Only network sources reach ffmpeg: "file:", "concat:" and the like would let a playlist entry make the
// server read local files and serve them to the network.
bool isAllowedUpstream(const QUrl &source);

// An HLS source: its path ends ".m3u8" in any letter case.
bool isHlsSource(const QUrl &source);

// "-live_start_index" and "-N" for an HLS source with a positive segment count, else nothing.
QStringList inputArguments(const QUrl &source, std::optional<int> liveStartSegments);

// The source never goes on ffmpeg's command line, which every local user can read (its address may
// hold a login or a token): ffmpeg reads it from an owner-only input file. For an HLS source that file
// is a master playlist with the source as its one variant, for any other stream an ffconcat script
// naming it. The name of such a file ends in this suffix.
QString inputFileSuffix(const QUrl &source);
// The input file's text for a source that isAllowedUpstream().
QByteArray inputFileText(const QUrl &source);

// The full list; inputFile holds inputFileText(source) and capturePath is the raw PCM output.
QStringList ffmpegArguments(const QUrl &source, const QString &inputFile, const QString &capturePath,
                            const QString &hlsDir, std::optional<int> liveStartSegments);

// Index of the capture path: the element after the first "-f" "s16le" pair, or -1.
qsizetype capturePathIndex(const QStringList &arguments);

// One chunk of ffmpeg's error output as logged: every address replaced by "<url>", trimmed.
QString scrubFFmpegOutput(const QString &chunk);

} // namespace marlune::streamserver
