/*
 * Checks the two layers that turn a byte stream into server-sent events: a splitter that cuts
 * lines at LF, CR or CRLF, and a reader that collects fields from lines and emits an event at a
 * blank line. Both keep unfinished input between calls to feed() and hand results to a callback,
 * so the tests vary the size of the reads as well as the bytes. The reader also has a size limit;
 * once it is passed, feed() returns false until reset().
 */
#include "Marlune/metadata/SseLineReader.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>

using namespace marlune::app;
using namespace Qt::StringLiterals;

namespace {

// Feeds one splitter in pieces whose sizes repeat in a cycle; an empty list means a single piece.
// Sizes must be above zero or the loop would not end. With sizes 2 and 100, "a\r\nb\r\n" arrives
// as "a\r" and "\nb\r\n", the last piece being clipped to the bytes that are left.
QStringList splitInChunks(const QByteArray &stream, const QList<int> &chunkSizes) {
    SseLineSplitter splitter;
    QStringList lines;
    qsizetype at = 0;
    int i = 0;
    while (at < stream.size()) {
        const qsizetype size = chunkSizes.isEmpty() ? stream.size() : chunkSizes[i++ % chunkSizes.size()];
        splitter.feed(QByteArrayView(stream).sliced(at, std::min(size, stream.size() - at)),
                      [&](QByteArrayView line) { lines.append(QString::fromUtf8(line)); });
        at += size;
    }
    return lines;
}

// Feeds everything in one call with the default limit. Nothing is flushed at the end, so an event
// whose blank line is missing does not show up.
QList<SseEvent> readEvents(const QByteArray &stream) {
    SseEventReader reader;
    QList<SseEvent> events;
    reader.feed(stream, [&](SseEvent event) { events.append(std::move(event)); });
    return events;
}

} // namespace

TEST(SseLineSplitter, SplitsAtEveryKindOfLineEnd) {
    struct Case {
        const char *name;
        QByteArray stream;
        QList<int> chunks;
        QStringList lines;
    };
    // A CR ends its line at once, without waiting for the next byte, and an LF right after it is
    // swallowed even when it opens the next read. "mixed ends" in threes is read as "a\rb",
    // "\nc\r" and "\nd\n", so its CRLF is cut in two as well.
    const QList<Case> cases = {
        {"lf", "a\nb\n\nc\n", {}, {u"a"_s, u"b"_s, u""_s, u"c"_s}},
        {"cr", "a\rb\r\rc\r", {}, {u"a"_s, u"b"_s, u""_s, u"c"_s}},
        {"crlf", "a\r\nb\r\n\r\nc\r\n", {}, {u"a"_s, u"b"_s, u""_s, u"c"_s}},
        {"crlf split across reads", "a\r\nb\r\n", {2, 100}, {u"a"_s, u"b"_s}},
        {"cr then lf-lf across reads is one end and one empty line",
         "a\r\n\nb\n",
         {2, 100},
         {u"a"_s, u""_s, u"b"_s}},
        {"cr at the end of a read followed by text", "a\rb\n", {2, 100}, {u"a"_s, u"b"_s}},
        {"line spread over many reads", "event: sxm_update\n", {1}, {u"event: sxm_update"_s}},
        {"unfinished last line is held back", "a\nbc", {}, {u"a"_s}},
        {"mixed ends", "a\rb\nc\r\nd\n", {3}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(splitInChunks(c.stream, c.chunks), c.lines) << c.name;
    }
}

TEST(SseLineSplitter, RandomChunkingGivesTheSameLines) {
    QByteArray stream;
    for (int i = 0; i < 300; ++i) {
        const char *ends[] = {"\n", "\r", "\r\n"};
        stream += "data: line " + QByteArray::number(i) + ends[i % 3];
        // Each seventh line gets a second end, which makes an empty line. It is always of the same
        // kind as the first, because 7k and k leave the same remainder by 3; an LF added after a
        // CR would merge with it instead.
        if (i % 7 == 0) stream += ends[(i / 7) % 3];
    }
    const QStringList whole = splitInChunks(stream, {});
    // The fixed seed makes a failing round repeatable. Reads have 1 to 9 bytes and a line has at
    // least 13, so no line ever arrives in one piece.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        QList<int> chunks;
        for (int i = 0; i < 64; ++i)
            chunks.append(std::uniform_int_distribution<int>(1, 9)(rng));
        ASSERT_EQ(splitInChunks(stream, chunks), whole) << "round " << round;
    }
}

TEST(SseEventReader, BuildsEventsFromFields) {
    struct Case {
        const char *name;
        QByteArray stream;
        QList<std::pair<QString, QString>> events;
    };
    // The name makes the event: a name without data is emitted with empty data, while data without
    // a name is thrown away at the blank line. The line feed between data lines is added only when
    // some data is already there.
    const QList<Case> cases = {
        {"named event with data",
         "event: sxm_update\ndata: {\"a\":1}\n\n",
         {{u"sxm_update"_s, u"{\"a\":1}"_s}}},
        {"data without a name is dropped", "data: {\"a\":1}\n\n", {}},
        {"two data lines join with a line feed", "event:x\ndata: a\ndata: b\n\n", {{u"x"_s, u"a\nb"_s}}},
        {"an empty first data line adds nothing", "event:x\ndata:\ndata: b\n\n", {{u"x"_s, u"b"_s}}},
        {"name trimmed of spaces and tabs", "event: \t hello \t\n\n", {{u"hello"_s, u""_s}}},
        {"comments, ids and retries are ignored",
         ": keep-alive\nid: 4\nretry: 10\nevent: bye\n\n",
         {{u"bye"_s, u""_s}}},
        {"name does not carry over to the next event", "event: a\n\ndata: x\n\n", {{u"a"_s, u""_s}}},
        {"crlf framing", "event: hello\r\ndata: x\r\n\r\n", {{u"hello"_s, u"x"_s}}},
        {"no blank line, no event", "event: hello\ndata: x\n", {}},
        {"utf-8 data", "event: x\ndata: Caf\xc3\xa9\n\n", {{u"x"_s, u"Café"_s}}},
    };
    for (const Case &c : cases) {
        QList<std::pair<QString, QString>> got;
        for (const SseEvent &e : readEvents(c.stream))
            got.append({e.name, e.data});
        EXPECT_EQ(got, c.events) << c.name;
    }
}

TEST(SseEventReader, StopsForGoodAtALineOrAnEventPastTheLimit) {
    struct Case {
        const char *name;
        QByteArray stream;
        QList<int> chunks;
        QStringList events; // names of the events read before the reader stopped
        bool fits;
    };
    // A limit of 16 bytes: "data: " and 10 bytes of value fill one line exactly.
    const QList<Case> cases = {
        {"a line at the limit", "event: a\ndata: 0123456789\n\n", {}, {u"a"_s}, true},
        {"a line one byte over", "event: a\n\nevent: b\ndata: 0123456789X\n\n", {}, {u"a"_s}, false},
        {"an unended line over the limit", "event: a\n\ndata: 0123456789X", {}, {u"a"_s}, false},
        {"a long line split across reads", "event: a\n\ndata: 0123456789X\n\n", {3}, {u"a"_s}, false},
        {"an event whose data lines add up past the limit",
         "event: a\n\nevent: b\ndata: 012345\ndata: 012345\ndata: 012\n\n",
         {},
         {u"a"_s},
         false},
        {"nothing is read after the stop", "data: 0123456789XYZ\n\nevent: c\n\n", {}, {}, false},
    };
    // "data: 0123456789X" has 17 bytes, one too many, and is refused even before its line end
    // arrives. In the row with three data lines each line fits alone, but the joined values take 6
    // + 1 + 6 + 1 + 3 = 17 bytes.
    for (const Case &c : cases) {
        SseEventReader reader(16);
        QStringList names;
        bool fits = true;
        for (qsizetype at = 0; at < c.stream.size();) {
            const qsizetype size = c.chunks.isEmpty() ? c.stream.size() : c.chunks[0];
            // feed() stands left of && so that it runs for every piece; the other way round, a
            // first false would skip the later reads and hide what the reader does with them.
            fits = reader.feed(QByteArrayView(c.stream).sliced(at, std::min(size, c.stream.size() - at)),
                               [&](SseEvent event) { names.append(event.name); }) &&
                   fits;
            at += size;
        }
        EXPECT_EQ(names, c.events) << c.name;
        EXPECT_EQ(fits, c.fits) << c.name;
        EXPECT_EQ(reader.tooLong(), !c.fits) << c.name;
        // A stopped reader refuses even a short, well-formed event, while one that stayed within
        // the limit goes on as before.
        EXPECT_EQ(reader.feed("event: z\n\n", [&](SseEvent event) { names.append(event.name); }), c.fits)
            << c.name;
        reader.reset();
        EXPECT_TRUE(reader.feed("event: after\n\n", [](SseEvent) {})) << c.name << ": reset starts afresh";
    }
}
