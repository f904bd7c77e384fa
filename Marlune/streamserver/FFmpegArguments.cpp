#include "FFmpegArguments.h"

#include <QDir>
#include <QRegularExpression>

namespace marlune::streamserver {

bool isAllowedUpstream(const QUrl &source) {
    const QString scheme = source.scheme().toLower();
    return source.isValid() && (scheme == u"http" || scheme == u"https") && !source.host().isEmpty();
}

bool isHlsSource(const QUrl &source) {
    return source.path().toLower().endsWith(u".m3u8");
}

QStringList inputArguments(const QUrl &source, std::optional<int> liveStartSegments) {
    if (!liveStartSegments || *liveStartSegments <= 0) return {};
    if (!isHlsSource(source)) return {};
    return {QStringLiteral("-live_start_index"), u'-' + QString::number(*liveStartSegments)};
}

QStringList ffmpegArguments(const QUrl &source, const QString &capturePath, const QString &hlsDir,
                            std::optional<int> liveStartSegments) {
    QStringList args = {
        QStringLiteral("-y"),       QStringLiteral("-loglevel"),
        QStringLiteral("error"),    QStringLiteral("-reconnect"),
        QStringLiteral("1"),        QStringLiteral("-reconnect_streamed"),
        QStringLiteral("1"),        QStringLiteral("-reconnect_delay_max"),
        QStringLiteral("5"),        QStringLiteral("-rw_timeout"),
        QStringLiteral("15000000"),
    };
    args << inputArguments(source, liveStartSegments);
    args << QStringLiteral("-i") << QString::fromUtf8(source.toEncoded());
    args << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-vn")
         << QStringLiteral("-sn") << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le")
         << QStringLiteral("-ar") << QStringLiteral("44100") << QStringLiteral("-ac") << QStringLiteral("2")
         << QStringLiteral("-f") << QStringLiteral("s16le") << capturePath;
    const QDir folder(hlsDir);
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
    for (qsizetype j = 2; j < arguments.size(); ++j) {
        if (arguments[j - 2] == u"-f" && arguments[j - 1] == u"s16le") return j;
    }
    return -1;
}

QStringList argumentsForLog(QStringList arguments, const std::function<QString(const QString &)> &redactUrl) {
    const qsizetype input = arguments.indexOf(QStringLiteral("-i"));
    if (input >= 0 && input + 1 < arguments.size()) arguments[input + 1] = redactUrl(arguments[input + 1]);
    return arguments;
}

QString scrubFFmpegOutput(const QString &chunk) {
    static const QRegularExpression address(QStringLiteral("[a-zA-Z][a-zA-Z0-9+.-]*://\\S+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString text = chunk;
    text.replace(address, QStringLiteral("<url>"));
    return text.trimmed();
}

} // namespace marlune::streamserver
