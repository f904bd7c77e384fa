// Feeds arbitrary bodies to the readers of the speakers' SOAP replies (transport state and position,
// volume, the error snippet, the household topology): they end without fault, a volume they read is a
// finite number, a snippet stays short, and every control address made from a room of the topology
// goes to that room's own host and port.
#include "Marlune/sonos/SonosSoap.h"

#include <QUrl>

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace marlune::sonos;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = soap::bodyText(body);

    soap::parseTransport(text, text);
    if (const std::optional<double> volume = soap::parseVolume(text); volume && !std::isfinite(*volume))
        std::abort();
    const QString snippet = soap::replySnippet(body);
    if (snippet.size() > 120) std::abort();

    const std::optional<QList<SonosRoomInfo>> rooms = SonosCore::rooms(text);
    if (!rooms) return 0;
    for (const SonosRoomInfo &room : *rooms) {
        const SonosDevice device = SonosDevice::fromRoom(room);
        const QUrl url(device.avTransportControlURL(), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty()) continue; // refused before any request
        if (url.host() != QUrl(u"http://" + room.host, QUrl::StrictMode).host() || url.port() != room.port ||
            !url.userInfo().isEmpty() || url.path() != u"/MediaRenderer/AVTransport/Control" ||
            url.hasQuery())
            std::abort();
    }
    return 0;
}
