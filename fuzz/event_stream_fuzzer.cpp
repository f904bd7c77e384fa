// Feeds an event stream to the reader both at once and in pieces of varied sizes, as the network hands
// it over: however the bytes are split (a CR LF across two reads included), the same events come out
// in the same order, and a line or an event's data past the reader's limit stops it at the same point.
#include "FuzzPieces.h"
#include "Marlune/metadata/SseLineReader.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

using namespace marlune::app;

namespace {

// Small enough that the fuzzer's inputs reach it; the app's limit is the same rule at 1 MiB.
constexpr qsizetype kLimit = 300;

struct Outcome {
    QList<SseEvent> events;
    bool stopped = false;
};

Outcome eventsOf(SseEventReader &reader, QByteArrayView bytes, marlune::fuzz::Pieces *split) {
    Outcome outcome;
    const auto take = [&](SseEvent event) { outcome.events.append(std::move(event)); };
    if (!split) {
        outcome.stopped = !reader.feed(bytes, take);
        return outcome;
    }
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = std::min(split->next(), bytes.size() - at);
        if (!reader.feed(bytes.sliced(at, n), take)) outcome.stopped = true;
        at += n;
    }
    return outcome;
}

bool same(const Outcome &a, const Outcome &b) {
    if (a.stopped != b.stopped || a.events.size() != b.events.size()) return false;
    for (qsizetype i = 0; i < a.events.size(); ++i)
        if (a.events[i].name != b.events[i].name || a.events[i].data != b.events[i].data) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SseEventReader whole(kLimit);
    const Outcome expected = eventsOf(whole, bytes, nullptr);
    if (expected.stopped != whole.tooLong()) std::abort();
    SseEventReader pieces(kLimit);
    marlune::fuzz::Pieces split(data, size, 4, 512);
    if (!same(eventsOf(pieces, bytes, &split), expected)) std::abort();
    // After a reset the reader starts afresh: the same bytes give the same events again.
    pieces.reset();
    if (!same(eventsOf(pieces, bytes, nullptr), expected)) std::abort();
    return 0;
}
