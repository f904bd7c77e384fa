// Feeds arbitrary bytes to the app's playlist reader: decoded as a downloaded playlist is, every channel
// it finds streams from a line of the playlist that is neither blank nor a comment and is named for
// that address; CR LF and LF line ends give the same channels.
#include "Marlune/sources/Playlist.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

using namespace marlune::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text =
        decodePlaylistText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QList<Channel> channels = parseM3U(text);

    QSet<QString> urlLines;
    qsizetype entries = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u"#EXTINF:")) ++entries;
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'#')) urlLines.insert(trimmed.toString());
    }
    if (channels.size() > entries) std::abort();
    for (const Channel &channel : channels) {
        if (!urlLines.contains(channel.url)) std::abort();
        if (channel.id != u"m3u-" + localStableHash(channel.url)) std::abort();
        if (channel.name.contains(u'\n') || channel.logo.contains(u'\n') || channel.catName.contains(u'\n'))
            std::abort();
    }

    QString lf = text;
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (parseM3U(lf) != channels) std::abort();
    return 0;
}
