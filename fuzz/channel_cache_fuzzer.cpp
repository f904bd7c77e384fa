// Feeds arbitrary bytes to both readers of the channel cache: the cache file (the input after the
// file's magic, with the checksum the writer adds, so that the reader gets past it) and the JSON form
// earlier versions kept in the settings. Whatever either reader accepts is written and read back
// unchanged, and a cache file read whole is written back byte for byte.
#include "Marlune/sources/ChannelCacheFile.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace marlune::app;

namespace {

constexpr char kMagic[8] = {'M', 'L', 'N', 'C', 'H', 'C', 0, 1};

// The file's checksum: FNV-1a over 8-byte words, then over the bytes left.
quint64 checksum(QByteArrayView bytes) {
    quint64 hash = 14695981039346656037ull;
    qsizetype at = 0;
    for (; bytes.size() - at >= 8; at += 8) {
        quint64 word;
        std::memcpy(&word, bytes.data() + at, 8);
        hash = (hash ^ word) * 1099511628211ull;
    }
    for (; at < bytes.size(); ++at)
        hash = (hash ^ quint8(bytes[at])) * 1099511628211ull;
    return hash;
}

bool same(const ChannelCache &a, const ChannelCache &b) {
    return std::memcmp(&a.ts, &b.ts, sizeof a.ts) == 0 && a.serverUrl == b.serverUrl &&
           a.channels == b.channels;
}

void checkRoundTrip(const ChannelCache &cache) {
    const std::optional<ChannelCache> back = channelcache::decode(channelcache::encode(cache));
    if (!back || !same(*back, cache)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));

    QByteArray file(kMagic, sizeof kMagic);
    file.append(input);
    const quint64 sum = qToLittleEndian(checksum(file));
    file.append(reinterpret_cast<const char *>(&sum), sizeof sum);
    if (const std::optional<ChannelCache> cache = channelcache::decode(file)) {
        if (channelcache::encode(*cache) != file) std::abort();
        checkRoundTrip(*cache);
    }
    // As stored, its last eight bytes read as the checksum.
    if (const std::optional<ChannelCache> cache = channelcache::decode(input)) checkRoundTrip(*cache);

    if (const std::optional<ChannelCache> cache = channelcache::decodeSettingsForm(input))
        checkRoundTrip(*cache);
    return 0;
}
