// Wire formats and command lines of the stream server, checked byte for byte.
#include "Marlune/streamserver/FFmpegArguments.h"
#include "Marlune/streamserver/LanAddress.h"
#include "Marlune/streamserver/StreamProtocol.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace marlune::streamserver;
using namespace Qt::Literals::StringLiterals;

namespace {

quint32 le32(const QByteArray &bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
quint16 le16(const QByteArray &bytes, int offset) {
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

} // namespace

TEST(StreamProtocol, WavHeaderDeclaresEndlessStereo16BitPcm) {
    const auto header = wavHeader(44100, 2);
    ASSERT_TRUE(header);
    ASSERT_EQ(header->size(), 44);
    EXPECT_EQ(header->mid(0, 4), "RIFF");
    EXPECT_EQ(le32(*header, 4), 0xFFFFFFFFu);
    EXPECT_EQ(header->mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(*header, 16), 16u);
    EXPECT_EQ(le16(*header, 20), 1);
    EXPECT_EQ(le16(*header, 22), 2);
    EXPECT_EQ(le32(*header, 24), 44100u);
    EXPECT_EQ(le32(*header, 28), 176400u);
    EXPECT_EQ(le16(*header, 32), 4);
    EXPECT_EQ(le16(*header, 34), 16);
    EXPECT_EQ(header->mid(36, 4), "data");
    EXPECT_EQ(le32(*header, 40), 0xFFFFFFFFu);
}

TEST(StreamProtocol, WavHeaderRefusesRatesThatOverflowItsFields) {
    EXPECT_FALSE(wavHeader(0xFFFFFFFFu, 2));
    EXPECT_FALSE(wavHeader(44100, 0xFFFF));
    EXPECT_TRUE(wavHeader(48000, 1));
}

TEST(StreamProtocol, ParsesRequestHeads) {
    struct Case {
        QByteArray bytes;
        QString method;
        QString path;
        bool speaker;
    };
    const Case cases[] = {
        {"GET /stream HTTP/1.1\r\nUser-Agent: Linux UPnP/1.0 Sonos/70.3\r\n\r\n", u"GET"_s, u"/stream"_s,
         true},
        {"GET /stream HTTP/1.1\r\nUser-Agent: curl/7.88\r\n\r\n", u"GET"_s, u"/stream"_s, false},
        {"GET /stream HTTP/1.1\r\nUser-Agent: my-sonos-bridge\r\n\r\n", u"GET"_s, u"/stream"_s, true},
        {"head /stream HTTP/1.1\r\n\r\n", u"head"_s, u"/stream"_s, false},
        {"GET /stream\n", u"GET"_s, u"/stream"_s, false},
        {"\r\n\r\nPOST   /cast/a.ts   HTTP/1.1\r\n", u"POST"_s, u"/cast/a.ts"_s, false},
        {"GET\r\n", u"GET"_s, u"/"_s, false},
        {"", QString(), u"/"_s, false},
        {"GET /stream \xff\xfe HTTP/1.1\r\n", QString(), u"/"_s, false}, // not UTF-8: an empty request
    };
    for (const Case &c : cases) {
        const HttpRequestHead head = parseRequestHead(c.bytes);
        EXPECT_EQ(head.method, c.method) << c.bytes.toStdString();
        EXPECT_EQ(head.path, c.path) << c.bytes.toStdString();
        EXPECT_EQ(head.fromSpeaker, c.speaker) << c.bytes.toStdString();
    }
}

TEST(StreamProtocol, CastNamesLoseTheirQueryAndCannotLeaveTheFolder) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"master.m3u8?x=1"_s, u"master.m3u8"_s},
        {u"seg_001.ts"_s, u"seg_001.ts"_s},
        {u"??seg_002.ts?a?b"_s, u"seg_002.ts"_s},
        {u"???"_s, u"???"_s}, // only question marks: taken unchanged (then no such file)
        {QString(), std::nullopt},
        {u"../other"_s, std::nullopt},
        {u"a/b.ts"_s, std::nullopt},
        {u"..?x"_s, std::nullopt},
        {u"playlist.m3u8?../../x"_s, u"playlist.m3u8"_s},
    };
    for (const auto &[raw, expected] : cases)
        EXPECT_EQ(castFileName(raw), expected) << raw.toStdString();
}

TEST(StreamProtocol, CastRepliesAndContentTypes) {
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

TEST(StreamProtocol, ReconnectDelaysGrowByHalfASecondUpToFive) {
    const double expected[] = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.0, 5.0};
    for (int n = 1; n <= 12; ++n)
        EXPECT_DOUBLE_EQ(reconnectDelaySeconds(n), expected[n - 1]) << n;
}

TEST(FFmpegArguments, BuildsBothOutputsAroundTheSource) {
    const QUrl source(u"https://tv.example/live/user/pass/42.ts"_s);
    const QStringList args = ffmpegArguments(source, u"/c/sonos-A.pcm"_s, u"/c/cast-B"_s, std::nullopt);
    ASSERT_EQ(args.size(), 49);
    EXPECT_EQ(
        args.mid(0, 11).join(u' '),
        u"-y -loglevel error -reconnect 1 -reconnect_streamed 1 -reconnect_delay_max 5 -rw_timeout 15000000"_s);
    EXPECT_EQ(args[11], u"-i"_s);
    EXPECT_EQ(args[12], source.toString());
    EXPECT_EQ(args.mid(13, 13).join(u' '),
              u"-map 0:a:0 -vn -sn -c:a pcm_s16le -ar 44100 -ac 2 -f s16le /c/sonos-A.pcm"_s);
    EXPECT_EQ(args.mid(26).join(u' '),
              u"-map 0:a:0 -vn -sn -c:a aac -b:a 192k -ar 44100 -ac 2 -f hls -hls_time 4 -hls_list_size 20 "
              "-hls_flags delete_segments+omit_endlist+program_date_time+temp_file -hls_segment_filename "
              "/c/cast-B/seg_%03d.ts /c/cast-B/playlist.m3u8"_s);
    EXPECT_EQ(capturePathIndex(args), 25);
}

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
        const qsizetype total = ffmpegArguments(QUrl(c.url), u"/p"_s, u"/f"_s, c.segments).size();
        EXPECT_EQ(total, c.expected.isEmpty() ? 49 : 51);
    }
}

TEST(FFmpegArguments, OnlyNetworkSourcesAreAccepted) {
    EXPECT_TRUE(isAllowedUpstream(QUrl(u"http://h/x.m3u8"_s)));
    EXPECT_TRUE(isAllowedUpstream(QUrl(u"HTTPS://h/x"_s)));
    for (const QString &url : {u"file:///etc/passwd"_s, u"concat:/etc/passwd|/etc/hosts"_s, u"rtmp://h/x"_s,
                               u"http:///nohost"_s, u"subfile:,,start,0,end,0,,:/etc/passwd"_s})
        EXPECT_FALSE(isAllowedUpstream(QUrl(url))) << url.toStdString();
}

TEST(FFmpegArguments, OnlyTheFirstPcmPairMarksTheCapture) {
    const QStringList args = {u"-f"_s, u"s16le"_s, u"one"_s, u"-f"_s, u"s16le"_s, u"two"_s};
    EXPECT_EQ(capturePathIndex(args), 2);
    EXPECT_EQ(capturePathIndex({u"-f"_s, u"hls"_s, u"x"_s}), -1);
    EXPECT_EQ(capturePathIndex({u"s16le"_s, u"x"_s}), -1);
}

TEST(FFmpegArguments, LogsTheSourceRedactedAndErrorOutputWithoutAddresses) {
    const QStringList args = ffmpegArguments(QUrl(u"http://h/live/u/secret/1.m3u8"_s), u"/p"_s, u"/f"_s, 3);
    const QStringList logged = argumentsForLog(args, [](const QString &) { return u"<redacted-url>"_s; });
    EXPECT_FALSE(logged.join(u' ').contains(u"secret"));
    EXPECT_EQ(logged[logged.indexOf(u"-i"_s) + 1], u"<redacted-url>"_s);
    EXPECT_EQ(scrubFFmpegOutput(
                  u"  [hls @ 0x1] https://h/live/u/secret/1.m3u8?t=9: Server returned 404 Not Found\n"_s),
              u"[hls @ 0x1] <url> Server returned 404 Not Found"_s);
    EXPECT_EQ(scrubFFmpegOutput(u"a rtmp://x/y b\nc http://z\n"_s), u"a <url> b\nc <url>"_s);
}

TEST(LanAddress, PrefersTheFirstNonLoopbackAddress) {
    using List = QList<QPair<QString, QString>>;
    EXPECT_EQ(preferredLANAddress(List{}), u"127.0.0.1"_s);
    EXPECT_EQ(preferredLANAddress(List{{u"lo"_s, u"127.0.0.1"_s}}), u"127.0.0.1"_s);
    EXPECT_EQ(preferredLANAddress(List{
                  {u"lo"_s, u"127.0.0.1"_s}, {u"eth0"_s, u"192.168.1.20"_s}, {u"eth0"_s, u"192.168.1.21"_s}}),
              u"192.168.1.20"_s);
    EXPECT_EQ(localAddressToward(u"127.0.0.1"_s), u"127.0.0.1"_s);
    EXPECT_FALSE(localAddressToward(u"speaker.local"_s));
    const auto all = localIPv4Addresses();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto &p) { return p.second == u"127.0.0.1"; }));
}
