/*
 * Turns an upstream address into the text of ffmpeg's input file and into an argument list with
 * two outputs, raw PCM and HLS. The HLS test on the address decides the file's suffix, its text,
 * the demuxer and the live start option, so all of them must be built from the same source. The
 * input file must hold its text before ffmpeg opens it.
 */
#include "FFmpegArguments.h"

#include <QDir>
#include <QRegularExpression>

namespace marlune::streamserver {

bool isAllowedUpstream(const QUrl &source) {
    const QString scheme = source.scheme().toLower();
    return source.isValid() && (scheme == u"http" || scheme == u"https") && !source.host().isEmpty();
}

// Looks at the path alone: "/live.M3U8?t=1" counts, "/play?f=a.m3u8" does not.
bool isHlsSource(const QUrl &source) {
    return source.path().toLower().endsWith(u".m3u8");
}

QStringList inputArguments(const QUrl &source, std::optional<int> liveStartSegments) {
    if (!liveStartSegments || *liveStartSegments <= 0) return {};
    if (!isHlsSource(source)) return {};
    // A negative index counts from the playlist's end: 3 gives "-3", the third segment from last.
    return {QStringLiteral("-live_start_index"), u'-' + QString::number(*liveStartSegments)};
}

QString inputFileSuffix(const QUrl &source) {
    return isHlsSource(source) ? QStringLiteral(".m3u8") : QStringLiteral(".ffconcat");
}

QByteArray inputFileText(const QUrl &source) {
    // Fully encoded, the address holds no line break, and no quote but the apostrophe.
    const QByteArray address = source.toEncoded();
    if (isHlsSource(source)) return "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + address + '\n';
    QByteArray quoted = address;
    // An apostrophe can't be escaped inside single quotes, so each one closes the quote, adds an
    // escaped apostrophe and reopens it.
    quoted.replace('\'', "'\\''");
    return "ffconcat version 1.0\nfile '" + quoted + "'\n";
}

QStringList ffmpegArguments(const QUrl &source, const QString &inputFile, const QString &capturePath,
                            const QString &hlsDir, std::optional<int> liveStartSegments) {
    // The input is a local file that leads to the network, so the file protocol is allowed beside the
    // network ones. ffmpeg refuses its http reconnect options for a file input: a dropped upstream ends
    // the run, and the server restarts it.
    QStringList args = {
        QStringLiteral("-y"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-rw_timeout"),
        QStringLiteral("15000000"),
        QStringLiteral("-protocol_whitelist"),
        QStringLiteral("file,http,https,tcp,tls,crypto"),
    };
    // The concat demuxer's safe mode refuses entries that name a protocol, hence "-safe 0".
    if (isHlsSource(source))
        args << QStringLiteral("-f") << QStringLiteral("hls");
    else
        args << QStringLiteral("-f") << QStringLiteral("concat") << QStringLiteral("-safe")
             << QStringLiteral("0");
    // Input options apply to the next "-i", so they must stand before it.
    args << inputArguments(source, liveStartSegments);
    args << QStringLiteral("-i") << inputFile;
    // Output options apply to the path that follows them. capturePathIndex() relies on "-f"
    // "s16le" standing directly before capturePath.
    args << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-vn")
         << QStringLiteral("-sn") << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le")
         << QStringLiteral("-ar") << QStringLiteral("44100") << QStringLiteral("-ac") << QStringLiteral("2")
         << QStringLiteral("-f") << QStringLiteral("s16le") << capturePath;
    const QDir folder(hlsDir);
    // Twenty segments of about 4 seconds keep roughly 80 seconds in the playlist.
    args << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-vn")
         << QStringLiteral("-sn") << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
         << QStringLiteral("192k") << QStringLiteral("-ar") << QStringLiteral("44100")
         << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-f") << QStringLiteral("hls")
         << QStringLiteral("-hls_time") << QStringLiteral("4") << QStringLiteral("-hls_list_size")
         << QStringLiteral("20") << QStringLiteral("-hls_flags")
         << QStringLiteral("delete_segments+omit_endlist+program_date_time+temp_file")
         << QStringLiteral("-hls_segment_filename") << folder.filePath(QStringLiteral("seg_%03d.ts"))
         << folder.filePath(QStringLiteral("playlist.m3u8"));
    return args;
}

qsizetype capturePathIndex(const QStringList &arguments) {
    // Starting at 2 keeps j - 2 in range; a list of fewer than three elements gives -1.
    for (qsizetype j = 2; j < arguments.size(); ++j) {
        if (arguments[j - 2] == u"-f" && arguments[j - 1] == u"s16le") return j;
    }
    return -1;
}

QString scrubFFmpegOutput(const QString &chunk) {
    static const QRegularExpression address(QStringLiteral("[a-zA-Z][a-zA-Z0-9+.-]*://\\S+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString text = chunk;
    text.replace(address, QStringLiteral("<url>"));
    return text.trimmed();
}

} // namespace marlune::streamserver
