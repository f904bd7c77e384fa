// Feeds arbitrary bodies to the personal server's reply readers and maps every reply into each kind of
// library row: a reply reads or fails as a whole, every stream and cover address made from it stays on
// the server, and a song saved as a channel is signed again to the same addresses.
#include "Marlune/library/MrlLibrary.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

using namespace marlune::app;

namespace {

const QString kServer = QStringLiteral("http://192.168.1.7:4533");

void checkOnServer(const QString &address) {
    if (address.isEmpty()) return;
    const QUrl url(address);
    if (!address.startsWith(kServer + u"/rest/") || url.host() != u"192.168.1.7" || url.port() != 4533 ||
        !url.userInfo().isEmpty() || url.hasFragment())
        std::abort();
}

void checkRows(const MrlRows &rows, const MrlServerAccess &access) {
    if (const auto *songs = std::get_if<QList<Channel>>(&rows)) {
        for (const Channel &song : *songs) {
            checkOnServer(song.url);
            checkOnServer(song.logo);
            // A song the server gives an empty cover id has no cover; signed again it gets the song's.
            const Channel signedAgain = refreshedChannel(song, access);
            if (signedAgain.url != song.url || (!song.logo.isEmpty() && signedAgain.logo != song.logo))
                std::abort();
        }
    } else if (const auto *albums = std::get_if<QList<MrlAlbum>>(&rows)) {
        for (const MrlAlbum &album : *albums)
            checkOnServer(album.coverURL);
    } else if (const auto *mixes = std::get_if<QList<MrlMix>>(&rows)) {
        for (const MrlMix &mix : *mixes)
            checkOnServer(mix.coverURL);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<StatusResp> status = decodeStatusResp(body)) countsFromStatus(*status);
    const std::optional<SubEnvelope> envelope = decodeSubEnvelope(body);
    if (!envelope) return 0;
    const SubResponse &response = envelope->subsonicResponse;
    trackAudioFromResponse(response);

    static const MrlServerAccess typed(kServer, QStringLiteral("me"), QStringLiteral("p&ss=1"),
                                       MrlFallbackLogin{});
    static const MrlServerAccess fallback(kServer, {}, {},
                                          MrlFallbackLogin{QStringLiteral("guest"), QStringLiteral("x")});
    for (const MrlServerAccess *access : {&typed, &fallback}) {
        for (int part = int(MrlReplyPart::artistIndex); part <= int(MrlReplyPart::searchedSongs); ++part)
            checkRows(rowsFromResponse(response, MrlReplyPart(part), *access, part % 2 == 0), *access);
    }
    return 0;
}
