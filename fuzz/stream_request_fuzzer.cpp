// Feeds a request head to the stream server's reader in pieces of varied sizes, as the socket hands
// them over: however the bytes are split, the reader must come to the same request as when they arrive
// at once; a cast file name it lets through must stay inside the cast folder, and what is logged of a
// request must stay printable.
#include "FuzzPieces.h"
#include "Marlune/streamserver/StreamProtocol.h"

#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace marlune::streamserver;

namespace {

const QString kCastFolder = QStringLiteral("/srv/marlune-cast");

bool samePlace(const RequestHeadReader &a, const RequestHeadReader &b) {
    if (a.state() != b.state()) return false;
    if (a.state() != RequestHeadReader::State::Complete) return true;
    const HttpRequest &x = a.request();
    const HttpRequest &y = b.request();
    return x.method == y.method && x.path == y.path && x.target == y.target && x.fromSpeaker == y.fromSpeaker;
}

bool printableLogText(const QString &text) {
    if (text.size() > 203) return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

void checkCastName(const QString &name) {
    const std::optional<QString> accepted = castFileName(name);
    if (!accepted) return;
    if (*accepted != name) std::abort();
    // The name is opened as a file of the cast folder: it must name a file right inside it.
    const QString opened = QDir::cleanPath(QDir(kCastFolder).filePath(*accepted));
    if (!opened.startsWith(kCastFolder + u'/')) std::abort();
    if (opened.mid(kCastFolder.size() + 1).contains(u'/')) std::abort();
    if (opened.mid(kCastFolder.size() + 1) != *accepted) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    RequestHeadReader whole;
    whole.feed(bytes);

    RequestHeadReader pieces;
    marlune::fuzz::Pieces split(data, size, 8, 4096);
    qsizetype at = 0;
    while (at < bytes.size() && pieces.state() == RequestHeadReader::State::Incomplete) {
        const qsizetype n = std::min({split.next(), bytes.size() - at, pieces.room()});
        pieces.feed(bytes.sliced(at, n));
        at += n;
    }
    if (!samePlace(whole, pieces)) std::abort();

    if (whole.state() == RequestHeadReader::State::Complete) {
        const HttpRequest &request = whole.request();
        if (!request.path.startsWith(u'/') && request.path != u"*") std::abort();
        if (!printableLogText(loggableText(request.method.toLatin1())) ||
            !printableLogText(loggableText(request.target)))
            std::abort();
        if (request.path.startsWith(u"/cast/")) checkCastName(request.path.mid(6));
    }
    // The same bytes as a name after "/cast/", decoded as the reader decodes a path.
    checkCastName(QString::fromUtf8(bytes));
    return 0;
}
