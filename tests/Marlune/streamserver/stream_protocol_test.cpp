// Wire formats and command lines of the stream server, checked byte for byte.
#include "Marlune/streamserver/FFmpegArguments.h"
#include "Marlune/streamserver/LanAddress.h"
#include "Marlune/streamserver/StreamProtocol.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace marlune::streamserver;
using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the stream server's building blocks without a socket or a running FFmpeg: WAV header,
// request head reader, cast file names, canned replies, stream positions, FFmpeg command lines and
// LAN address choice. Most tests walk a table of inputs and expected results in one loop and name
// the failing row in the message. Expected texts are written out in full, so a changed byte,
// option or option order in the output fails here and has to be changed here too. The two
// little-endian readers serve the WAV header test, which looks at fields by byte offset.
quint32 le32(const QByteArray &bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
// Reads two bytes at the offset into host byte order, with no alignment demand. Nothing checks the
// range, so the caller must first know that offset + 2 bytes exist.
quint16 le16(const QByteArray &bytes, int offset) {
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

} // namespace

TEST(StreamProtocol, WavHeaderDeclaresEndlessStereo16BitPcm) {
    const auto header = wavHeader(44100, 2);
    ASSERT_TRUE(header);
    // ASSERT, not EXPECT: the field reads below go up to offset 43 without a bounds check, so a
    // shorter header must end the test here.
    ASSERT_EQ(header->size(), 44);
    EXPECT_EQ(header->mid(0, 4), "RIFF");
    // The length of a live stream is not known in advance, so both size fields, here and at offset
    // 40, hold the largest 32-bit value.
    EXPECT_EQ(le32(*header, 4), 0xFFFFFFFFu);
    EXPECT_EQ(header->mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(*header, 16), 16u);
    EXPECT_EQ(le16(*header, 20), 1);
    EXPECT_EQ(le16(*header, 22), 2);
    EXPECT_EQ(le32(*header, 24), 44100u);
    // Byte rate: 44100 frames × 2 channels × 2 bytes = 176400. The block align at offset 32 is one
    // frame, 2 × 2 = 4 bytes.
    EXPECT_EQ(le32(*header, 28), 176400u);
    EXPECT_EQ(le16(*header, 32), 4);
    EXPECT_EQ(le16(*header, 34), 16);
    EXPECT_EQ(header->mid(36, 4), "data");
    EXPECT_EQ(le32(*header, 40), 0xFFFFFFFFu);
}

// The derived fields overflow before the inputs do. 0xFFFFFFFF × 4 does not fit the 32-bit byte
// rate, and 65535 channels × 2 bytes = 131070 does not fit the 16-bit block align. Mono at 48000
// gives 96000 and 2, which fit.
TEST(StreamProtocol, WavHeaderRefusesRatesThatOverflowItsFields) {
    EXPECT_FALSE(wavHeader(0xFFFFFFFFu, 2));
    EXPECT_FALSE(wavHeader(44100, 0xFFFF));
    EXPECT_TRUE(wavHeader(48000, 1));
}

TEST(StreamProtocol, ReadsRequestHeadsAcrossReads) {
    using State = RequestHeadReader::State;
    struct Case {
        // Each entry is one feed() call, so the split between entries is part of the case.
        QList<QByteArray> reads;
        // The state after the last read. For Incomplete and Malformed rows the fields below stay
        // empty, because the loop never compares them.
        State state;
        QString method;
        QString path;
        bool speaker;
    };
    // The path comes out without scheme, host and query and with percent escapes decoded, but ".."
    // is not collapsed: "/cast/%2e%2E%2fx?y" gives "/cast/../x". The method keeps its case. When
    // editing rows, mind the literals: "K\xfc" ends before "che" because c is a hex digit and
    // would join the escape, and the row containing NUL bytes passes its length, 13, since a plain
    // literal would stop at the first NUL.
    const Case cases[] = {
        {{"GET /stream HTTP/1.1\r\nUser-Agent: Linux UPnP/1.0 Sonos/70.3\r\n\r\n"},
         State::Complete,
         u"GET"_s,
         u"/stream"_s,
         true},
        // A request line split over two reads is put back together.
        {{"GET /cast/mas", "ter.m3u8 HTTP/1.1\r\nHost: h\r", "\n\r\n"},
         State::Complete,
         u"GET"_s,
         u"/cast/master.m3u8"_s,
         false},
        // The User-Agent may arrive in a later read than the request line.
        {{"GET /stream HTTP/1.1\r\n", "User-Agent: Sonos/80.1\r\n\r\n"},
         State::Complete,
         u"GET"_s,
         u"/stream"_s,
         true},
        // Only the User-Agent header counts as the speaker's word.
        {{"GET /stream?sonos=1 HTTP/1.1\r\nX-Note: Sonos\r\nUser-Agent: curl/7.88\r\n\r\n"},
         State::Complete,
         u"GET"_s,
         u"/stream"_s,
         false},
        {{"GET /stream HTTP/1.1\r\nuser-agent: my-sonos-bridge\r\nUser-Agent: curl\r\n\r\n"},
         State::Complete,
         u"GET"_s,
         u"/stream"_s,
         true},
        {{"head /stream HTTP/1.1\r\n\r\n"}, State::Complete, u"head"_s, u"/stream"_s, false},
        {{"GET /stream\n"}, State::Complete, u"GET"_s, u"/stream"_s, false}, // no version, no headers
        {{"\r\n\r\nGET   /cast/a.ts   HTTP/1.0\r\n\r\n"}, State::Complete, u"GET"_s, u"/cast/a.ts"_s, false},
        {{"GET /stream HTTP/1.1\nUser-Agent: sonos\n\n"}, State::Complete, u"GET"_s, u"/stream"_s, true},
        {{"GET http://192.168.1.5:8765/cast/master.m3u8?x=1 HTTP/1.1\r\n\r\n"},
         State::Complete,
         u"GET"_s,
         u"/cast/master.m3u8"_s,
         false},
        {{"GET HTTP://h HTTP/1.1\r\n\r\n"}, State::Complete, u"GET"_s, u"/"_s, false},
        {{"GET /cast/%2e%2E%2fx?y HTTP/1.1\r\n\r\n"}, State::Complete, u"GET"_s, u"/cast/../x"_s, false},
        // Header values are Latin-1: bytes past ASCII are text, not an error.
        {{"GET /stream HTTP/1.1\r\nUser-Agent: \xff\xfe\r\n\r\n"},
         State::Complete,
         u"GET"_s,
         u"/stream"_s,
         false},
        {{"GET /stream HTTP/1.1\r\nUser-Agent: Sonos \xe9t\xe9 \xc3\r\nX-Name: K\xfc"
          "che\r\n\r\n"},
         State::Complete,
         u"GET"_s,
         u"/stream"_s,
         true},
        {{"GET /stream HTTP/1.1\r\n"}, State::Incomplete, {}, {}, false},
        {{"GET\r\n"}, State::Malformed, {}, {}, false},
        {{"one two three four\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /stream HTTP/2.0\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET stream HTTP/1.1\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET ftp://h/x HTTP/1.1\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET http:///x HTTP/1.1\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"G(T / HTTP/1.1\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /a%zz HTTP/1.1\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /a%00 HTTP/1.1\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /%ff.ts HTTP/1.1\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /\xc3\xa9 HTTP/1.1\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /a\rb HTTP/1.1\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /stream HTTP/1.1\r\nNoColon\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /stream HTTP/1.1\r\nBad Name: x\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /stream HTTP/1.1\r\nA: b\r\n folded\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /stream HTTP/1.1\r\nA: b\x01\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /stream HTTP/1.1\r\nA: \xe9\x7f\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"GET /\xe9 HTTP/1.1\r\nA: \xe9\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{"G\xc9T /stream HTTP/1.1\r\n\r\n"}, State::Malformed, {}, {}, false},
        {{QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\n\n", 13)},
         State::Malformed,
         {},
         {},
         false},
    };
    for (const Case &c : cases) {
        // A fresh reader for each row, since it gathers bytes over several feed() calls and would
        // carry one row's head into the next.
        RequestHeadReader reader;
        State state = State::Incomplete;
        for (const QByteArray &read : c.reads)
            state = reader.feed(read);
        const std::string name = c.reads.join("|").toStdString();
        ASSERT_EQ(state, c.state) << name;
        // request() is only looked at once a head is complete.
        if (state != State::Complete) continue;
        EXPECT_EQ(reader.request().method, c.method) << name;
        EXPECT_EQ(reader.request().path, c.path) << name;
        EXPECT_EQ(reader.request().fromSpeaker, c.speaker) << name;
    }
}

TEST(StreamProtocol, RequestHeadsAreLimitedTo16KB) {
    using State = RequestHeadReader::State;
    const QByteArray line = "GET /stream HTTP/1.1\r\n";
    // Builds a valid head of exactly `total` bytes: the 22-byte request line, 8 bytes of "X-Fill:
    // ", total - 34 times 'a', and 4 bytes for the line end and the blank line. The return type is
    // spelled out so that the sum becomes a QByteArray while its temporaries still live.
    const auto headOfSize = [&](qsizetype total) -> QByteArray {
        const QByteArray filler = "X-Fill: ";
        return line + filler + QByteArray(total - line.size() - filler.size() - 4, 'a') + "\r\n\r\n";
    };
    {
        RequestHeadReader reader;
        EXPECT_EQ(reader.feed(headOfSize(kMaxRequestHeadBytes)), State::Complete);
    }
    {
        // The limit is inclusive: a head of exactly kMaxRequestHeadBytes passes above, and one
        // byte more is refused even though it is well formed and ends properly.
        RequestHeadReader reader;
        EXPECT_EQ(reader.feed(headOfSize(kMaxRequestHeadBytes + 1)), State::TooLarge);
    }
    {
        // A megabyte of header, a byte at a time or at once: refused once the limit is passed, taking no
        // more.
        RequestHeadReader reader;
        EXPECT_EQ(reader.feed(line), State::Incomplete);
        State state = State::Incomplete;
        qsizetype fed = 0;
        // The cap on `fed` only ends the loop if the reader never refuses; the count below would
        // then fail.
        while (state == State::Incomplete && fed < 1'000'000) {
            state = reader.feed("a");
            ++fed;
        }
        EXPECT_EQ(state, State::TooLarge);
        // The 22 bytes of the request line count too. The refusal comes with the first byte past
        // the limit, so kMaxRequestHeadBytes - 21 single bytes go in.
        EXPECT_EQ(fed, kMaxRequestHeadBytes + 1 - line.size());
        EXPECT_EQ(reader.room(), 0);
        RequestHeadReader atOnce;
        EXPECT_EQ(atOnce.feed(QByteArray(line + QByteArray(1'000'000, 'a'))), State::TooLarge);
    }
    {
        // Bytes after the head (a body, a second request) are not part of it.
        RequestHeadReader reader;
        // The head is the first 24 bytes. The 40,000 bytes behind it arrive in the same read and
        // must not count toward the head's size.
        EXPECT_EQ(reader.feed(QByteArray("GET /stream HTTP/1.1\r\n\r\n" + QByteArray(40'000, 'b'))),
                  State::Complete);
        EXPECT_EQ(reader.request().path, u"/stream"_s);
    }
}

TEST(StreamProtocol, CastNamesMustBePlainSegmentOrPlaylistNames) {
    const std::pair<QString, bool> cases[] = {
        {u"master.m3u8"_s, true}, {u"playlist.m3u8"_s, true},
        {u"seg_001.ts"_s, true},  {u"Seg-1.ts"_s, true},
        {QString(), false},       {u".ts"_s, false},
        {u"../other"_s, false},   {u"../seg_001.ts"_s, false},
        {u"a/b.ts"_s, false},     {u":sxm_channels.json"_s, false},
        {u":seg.ts"_s, false},    {u"seg_001.ts.tmp"_s, false},
        {u"seg_001.TS"_s, false}, {u"seg 001.ts"_s, false},
        {u"seg%2f.ts"_s, false},  {u"s\u00e9g.ts"_s, false},
        {u"seg..ts"_s, false},
    };
    for (const auto &[name, accepted] : cases)
        EXPECT_EQ(castFileName(name).has_value(), accepted) << name.toStdString();
}

TEST(StreamProtocol, LoggedRequestTextIsEscapedAndCut) {
    EXPECT_EQ(loggableText("/cast/seg_001.ts"), u"/cast/seg_001.ts"_s);
    // The escape byte and 0xff become \x1b and \xff as visible text. The backslash itself is
    // doubled, so an escape written by the function can be told from one that was in the request.
    EXPECT_EQ(loggableText("/x\x1b[31m\\\xff"), u"/x\\x1b[31m\\\\\\xff"_s);
    // Each of these bytes becomes four characters, 32768 in all before the cut. The bound of 203
    // leaves 200 for text and 3 for the dots.
    const QString cut = loggableText(QByteArray(8192, '\x07'));
    EXPECT_LE(cut.size(), 203);
    EXPECT_TRUE(cut.endsWith(u"..."_s));
    EXPECT_TRUE(cut.startsWith(u"\\x07\\x07"_s));
}

TEST(StreamProtocol, CastRepliesAndContentTypes) {
    EXPECT_EQ(emptyReply(404), "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    // A 405 reply must name the allowed methods in an Allow header, so this status has one header
    // more than the 404 above.
    EXPECT_EQ(emptyReply(405), "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nConnection: "
                               "close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(emptyReply(431).startsWith("HTTP/1.1 431 Request Header Fields Too Large\r\n"));
    EXPECT_TRUE(emptyReply(503).startsWith("HTTP/1.1 503 Service Unavailable\r\n"));
    // The exact length catches a change anywhere in the fixed text; the next check pins the
    // variant line to the playlist name FFmpeg writes.
    EXPECT_EQ(castMasterPlaylist().size(), 121);
    EXPECT_TRUE(castMasterPlaylist().endsWith("\nplaylist.m3u8\n"));
    EXPECT_EQ(castContentType(u"playlist.m3u8"_s), u"application/vnd.apple.mpegurl"_s);
    EXPECT_EQ(castContentType(u"seg_000.ts"_s), u"video/mp2t"_s);
    EXPECT_EQ(castContentType(u"seg_000.ts.tmp"_s), u"application/octet-stream"_s);
    EXPECT_EQ(wavReplyHead().size(), 88);
    EXPECT_EQ(
        castFileReplyHead(u"video/mp2t"_s, 1234),
        "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nCache-Control: no-cache\r\nContent-Length: 1234\r\n"
        "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: *\r\nConnection: close\r\n\r\n");
}

TEST(StreamProtocol, SpeakerStreamsStartACushionBehindTheEndOnAFrame) {
    constexpr qint64 second = kBytesPerSecond;
    struct Case {
        qint64 size;
        int cushion;
        qint64 position;
        qint64 aligned;
    };
    // The start is the size minus the cushion, with the cushion raised to at least ten seconds and
    // the result kept at zero or above. `aligned` rounds down to a whole 4-byte stereo frame: 10 s
    // + 402 bytes with a cushion of 10 starts at 402, aligned to 400. Starting inside a frame
    // would mix up the sample bytes or the channels.
    const Case cases[] = {
        {20 * second + 400, 20, 400, 400},
        {5 * second, 10, 0, 0},
        {12 * second, 5, 2 * second, 2 * second}, // below ten seconds still starts ten behind
        {10 * second + 402, 10, 402, 400},
    };
    for (const Case &c : cases) {
        const StreamStart start = streamStartPosition(c.size, c.cushion);
        EXPECT_EQ(start.position, c.position);
        EXPECT_EQ(start.aligned, c.aligned);
    }
}

// Attempts count from 1, and the delay is half a second per attempt: attempt 3 waits 1.5 s,
// attempt 10 reaches 5 s, and attempts 11 and 12 stay there.
TEST(StreamProtocol, ReconnectDelaysGrowByHalfASecondUpToFive) {
    const double expected[] = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.0, 5.0};
    for (int n = 1; n <= 12; ++n)
        EXPECT_DOUBLE_EQ(reconnectDelaySeconds(n), expected[n - 1]) << n;
}

TEST(FFmpegArguments, BuildsBothOutputsAroundAnInputFile) {
    struct Case {
        QString source;
        QString inputOptions; // what comes before "-i"
    };
    // FFmpeg opens the local input file first and the network source named inside it second, so
    // the whitelist needs "file" beside the network protocols. The concat reader also needs "-safe
    // 0", as it refuses entries that are full URLs otherwise.
    const QString common = u"-y -loglevel error -rw_timeout 15000000 -protocol_whitelist "
                           "file,http,https,tcp,tls,crypto "_s;
    const Case cases[] = {
        {u"https://tv.example/live/user/pass/42.ts"_s, common + u"-f concat -safe 0"_s},
        {u"http://tv.example/live/user/pass/42.m3u8"_s, common + u"-f hls"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const QStringList args = ffmpegArguments(QUrl(c.source), u"/c/sonos-A.input"_s, u"/c/sonos-A.pcm"_s,
                                                 u"/c/cast-B"_s, std::nullopt);
        const qsizetype input = args.indexOf(u"-i"_s);
        // indexOf() gives -1 when "-i" is missing, which would make the positions counted from it
        // below meaningless.
        ASSERT_GT(input, 0);
        EXPECT_EQ(args.mid(0, input).join(u' '), c.inputOptions);
        EXPECT_EQ(args[input + 1], u"/c/sonos-A.input"_s);
        // The capture output is 13 arguments long, from input + 2 to its path at input + 14; the
        // HLS output starts right after it. An option added to the capture shifts these numbers.
        EXPECT_EQ(args.mid(input + 2, 13).join(u' '),
                  u"-map 0:a:0 -vn -sn -c:a pcm_s16le -ar 44100 -ac 2 -f s16le /c/sonos-A.pcm"_s);
        EXPECT_EQ(
            args.mid(input + 15).join(u' '),
            u"-map 0:a:0 -vn -sn -c:a aac -b:a 192k -ar 44100 -ac 2 -f hls -hls_time 4 -hls_list_size 20 "
            "-hls_flags delete_segments+omit_endlist+program_date_time+temp_file -hls_segment_filename "
            "/c/cast-B/seg_%03d.ts /c/cast-B/playlist.m3u8"_s);
        // The index points at the path itself, the last argument of the capture output, not at
        // "-f" or "s16le".
        EXPECT_EQ(capturePathIndex(args), input + 14);
        // The address and any part of it stay off the command line.
        for (const QString &arg : args)
            EXPECT_FALSE(arg.contains(u"tv.example"_s) || arg.contains(u"pass"_s)) << arg.toStdString();
    }
}

// The suffix follows the URL's path, ignoring case and query: "7.M3U8?..." counts as a playlist,
// other sources go into a concat script. Escapes must survive: a decoded %26 would split the
// token's query, and a decoded %0D%0A%23EXTINF would put a line of its own into the playlist.
TEST(FFmpegArguments, TheInputFileNamesTheSourceAsAPlaylistVariantOrAConcatEntry) {
    struct Case {
        QString source;
        QString suffix;
        QByteArray text;
    };
    const Case cases[] = {
        {u"http://h:8080/live/u%40x/p%3Aw/7.m3u8?token=a%26b"_s, u".m3u8"_s,
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://h:8080/live/u%40x/p%3Aw/7.m3u8?token=a%26b\n"},
        {u"https://h/Live/7.M3U8"_s, u".m3u8"_s,
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttps://h/Live/7.M3U8\n"},
        {u"https://h/radio.mp3?X-Plex-Token=t0k"_s, u".ffconcat"_s,
         "ffconcat version 1.0\nfile 'https://h/radio.mp3?X-Plex-Token=t0k'\n"},
        // A quote ends the quoted name, so it is written outside the quotes; a line break stays encoded.
        {u"http://h/it's/a%0Ab/x.aac"_s, u".ffconcat"_s,
         "ffconcat version 1.0\nfile 'http://h/it'\\''s/a%0Ab/x.aac'\n"},
        {u"http://h/a%0D%0A%23EXTINF/x.m3u8"_s, u".m3u8"_s,
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://h/a%0D%0A%23EXTINF/x.m3u8\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const QUrl source(c.source, QUrl::StrictMode);
        ASSERT_TRUE(isAllowedUpstream(source));
        EXPECT_EQ(inputFileSuffix(source), c.suffix);
        EXPECT_EQ(inputFileText(source), c.text);
    }
}

// A count of 7 becomes "-7" because FFmpeg counts a negative live_start_index from the end of the
// playlist. Zero, negative or absent counts add nothing, nor does a source that is not HLS, even
// with a count of 7.
TEST(FFmpegArguments, StartsBehindTheLiveEdgeOnlyForHlsSources) {
    struct Case {
        QString url;
        std::optional<int> segments;
        QStringList expected;
    };
    const QStringList seven = {u"-live_start_index"_s, u"-7"_s};
    const Case cases[] = {
        {u"http://h/live/1.M3U8"_s, 7, seven},
        {u"http://h/live/1.m3u8?token=abc"_s, 7, seven},
        {u"http://h/live/1.m3u8"_s, 0, {}},
        {u"http://h/live/1.m3u8"_s, -3, {}},
        {u"http://h/live/1.m3u8"_s, std::nullopt, {}},
        {u"http://h/live/1.mp3"_s, 7, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(inputArguments(QUrl(c.url), c.segments), c.expected) << c.url.toStdString();
        const QStringList args = ffmpegArguments(QUrl(c.url), u"/i"_s, u"/p"_s, u"/f"_s, c.segments);
        const qsizetype input = args.indexOf(u"-i"_s);
        // Keeps input - 2 from going negative below. The pair has to come before "-i", since
        // FFmpeg applies input options to the input that follows them.
        ASSERT_GE(input, 2);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(args.mid(input - 2, 2), c.expected) << c.url.toStdString();
        } else {
            EXPECT_FALSE(args.contains(u"-live_start_index"_s)) << c.url.toStdString();
        }
    }
}

// A source needs the scheme http or https, in either case, and a host. The refused rows include
// "concat:" and "subfile:", FFmpeg's own protocols, which can read local files.
TEST(FFmpegArguments, OnlyNetworkSourcesAreAccepted) {
    EXPECT_TRUE(isAllowedUpstream(QUrl(u"http://h/x.m3u8"_s)));
    EXPECT_TRUE(isAllowedUpstream(QUrl(u"HTTPS://h/x"_s)));
    for (const QString &url : {u"file:///etc/passwd"_s, u"concat:/etc/passwd|/etc/hosts"_s, u"rtmp://h/x"_s,
                               u"http:///nohost"_s, u"subfile:,,start,0,end,0,,:/etc/passwd"_s})
        EXPECT_FALSE(isAllowedUpstream(QUrl(url))) << url.toStdString();
}

// The path is the argument after the first "-f s16le" pair, so index 2 and not 5 here. "s16le"
// without "-f" in front does not count, and no match gives -1.
TEST(FFmpegArguments, OnlyTheFirstPcmPairMarksTheCapture) {
    const QStringList args = {u"-f"_s, u"s16le"_s, u"one"_s, u"-f"_s, u"s16le"_s, u"two"_s};
    EXPECT_EQ(capturePathIndex(args), 2);
    EXPECT_EQ(capturePathIndex({u"-f"_s, u"hls"_s, u"x"_s}), -1);
    EXPECT_EQ(capturePathIndex({u"s16le"_s, u"x"_s}), -1);
}

// An address runs to the next white space, so the colon after "t=9" goes with it. Schemes the
// server would not accept as a source, such as rtmp, are replaced too. Outer white space is
// trimmed, line breaks between messages stay.
TEST(FFmpegArguments, ErrorOutputIsLoggedWithoutAddresses) {
    EXPECT_EQ(scrubFFmpegOutput(
                  u"  [hls @ 0x1] https://h/live/u/secret/1.m3u8?t=9: Server returned 404 Not Found\n"_s),
              u"[hls @ 0x1] <url> Server returned 404 Not Found"_s);
    EXPECT_EQ(scrubFFmpegOutput(u"a rtmp://x/y b\nc http://z\n"_s), u"a <url> b\nc <url>"_s);
}

// Pairs are interface name and address. The order of the list decides between several usable
// addresses, and loopback is the answer only when nothing else is there.
TEST(LanAddress, PrefersTheFirstNonLoopbackAddress) {
    using List = QList<QPair<QString, QString>>;
    EXPECT_EQ(preferredLANAddress(List{}), u"127.0.0.1"_s);
    EXPECT_EQ(preferredLANAddress(List{{u"lo"_s, u"127.0.0.1"_s}}), u"127.0.0.1"_s);
    EXPECT_EQ(preferredLANAddress(List{
                  {u"lo"_s, u"127.0.0.1"_s}, {u"eth0"_s, u"192.168.1.20"_s}, {u"eth0"_s, u"192.168.1.21"_s}}),
              u"192.168.1.20"_s);
    EXPECT_EQ(localAddressToward(u"127.0.0.1"_s), u"127.0.0.1"_s);
    // A host name gives no value; the peer has to be given as a numeric address.
    EXPECT_FALSE(localAddressToward(u"speaker.local"_s));
    // The real list includes loopback, so choosing a LAN address has to skip it. This check needs
    // a machine whose loopback interface is up.
    const auto all = localIPv4Addresses();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto &p) { return p.second == u"127.0.0.1"; }));
}
