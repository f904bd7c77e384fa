// Feeds arbitrary bodies to the readers of the media server's and the account service's replies: a
// body reads or fails as a whole, no address made from a reply's paths (artwork, streams) leaves the
// server it came from, and each carries the token, whole, in its own query item.
#include "Marlune/plex/PlexAPI.h"

#include <QUrlQuery>

#include <cstdint>
#include <cstdlib>

using namespace marlune::app;

namespace {

const QString kBase = QStringLiteral("http://192.168.1.5:32400");
const QString kToken = QStringLiteral("tok+en&1");

void checkOnServer(const std::optional<QUrl> &url) {
    if (!url) return;
    if (url->scheme() != u"http" || url->host() != u"192.168.1.5" || url->port() != 32400 ||
        !url->userInfo().isEmpty())
        std::abort();
    const QUrlQuery query(*url);
    const QStringList tokens = query.allQueryItemValues(QStringLiteral("X-Plex-Token"), QUrl::FullyDecoded);
    if (tokens.isEmpty() || tokens.last() != kToken) std::abort();
}

template <class Read> void readAll(const Json &reply, Read read) {
    try {
        read(reply);
    } catch (const std::exception &) {
        // DecodingError or a JSON type error: the reply fails as a whole, which is fine.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto reply = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!reply) return 0;
    readAll(*reply, [](const Json &j) {
        const QList<PlexAPI::ResourceItem> resources = PlexAPI::resourcesFrom(j);
        const auto server = PlexAPI::serverResource(resources);
        if (server && !server->provides.contains(u"server")) std::abort();
        for (const PlexAPI::ResourceItem &resource : resources) {
            const QList<PlexAPI::Conn> ranked = PlexAPI::rankedConnections(resource.connections);
            if (ranked.size() != resource.connections.size()) std::abort();
            for (qsizetype i = 1; i < ranked.size(); ++i)
                if (PlexAPI::connectionRank(ranked[i - 1]) > PlexAPI::connectionRank(ranked[i])) std::abort();
        }
    });
    readAll(*reply, [](const Json &j) { PlexAPI::librariesFrom(j); });
    readAll(*reply, [](const Json &j) {
        const QList<PlexAPI::Meta> metadata = PlexAPI::metadataFrom(j);
        for (const PlexAlbum &album : PlexAPI::albumsFrom(metadata, kBase, kToken))
            checkOnServer(album.thumbURL);
        for (const PlexAlbum &playlist : PlexAPI::playlistsFrom(metadata, kBase, kToken))
            checkOnServer(playlist.thumbURL);
        for (const PlexTrack &track : PlexAPI::tracks(metadata)) {
            checkOnServer(track.thumbURL(kBase, kToken));
            checkOnServer(track.streamURL(kBase, kToken));
        }
    });
    return 0;
}
