// Feeds an event stream to the reader both at once and in pieces of varied sizes, as the network hands
// it over: however the bytes are split (a CR LF across two reads included), the same events come out
// in the same order.
#include "FuzzPieces.h"
#include "Marlune/metadata/SseLineReader.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

using namespace marlune::app;

namespace {

QList<SseEvent> eventsOf(SseEventReader &reader, QByteArrayView bytes, marlune::fuzz::Pieces *split) {
    QList<SseEvent> events;
    const auto take = [&](SseEvent event) { events.append(std::move(event)); };
    if (!split) {
        reader.feed(bytes, take);
        return events;
    }
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = std::min(split->next(), bytes.size() - at);
        reader.feed(bytes.sliced(at, n), take);
        at += n;
    }
    return events;
}

bool same(const QList<SseEvent> &a, const QList<SseEvent> &b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].data != b[i].data) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SseEventReader whole;
    const QList<SseEvent> expected = eventsOf(whole, bytes, nullptr);
    SseEventReader pieces;
    marlune::fuzz::Pieces split(data, size, 4, 512);
    if (!same(eventsOf(pieces, bytes, &split), expected)) std::abort();
    // After a reset the reader starts afresh: the same bytes give the same events again.
    pieces.reset();
    if (!same(eventsOf(pieces, bytes, nullptr), expected)) std::abort();
    return 0;
}
