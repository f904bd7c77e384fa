#pragma once
// The provider channel cache on disk. It lives in a file of its own next to the user defaults
// ("channel-cache.bin"), in a compact binary form, so reading the settings at start-up never parses
// tens of thousands of channels and the list itself is read off the main thread. Earlier versions kept
// it as JSON under the user-defaults key "channelCache"; that form is still read, once, to move it.
//
// The file: "MLNCHC" + format version (2 bytes), then little-endian: ts (f64), serverUrl, channel
// count (u32), per channel id, name, logo, catName, url; a text is its length in UTF-16 units (u32)
// and those units. Last comes a 64-bit checksum of everything before it, so a torn or damaged file
// reads as no cache. All functions are thread-safe (they share nothing).

#include "Marlune/model/Records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace marlune::app {

struct ChannelCache {
    double ts = 0;     // seconds since 1970 when written
    QString serverUrl; // the active source's server URL when written, as stored in the settings
    QList<Channel> channels;
};

namespace channelcache {

inline constexpr auto kFileName = "channel-cache.bin";

QByteArray encode(const ChannelCache &cache);
// Nothing for bytes that are not a whole, undamaged cache of this format.
std::optional<ChannelCache> decode(QByteArrayView bytes);

// The JSON object the user defaults held: {"ts", "serverUrl", "channels": [{id, name, logo,
// catName, url}]}; every channel needs its five texts, ts a number and serverUrl a text (other
// members are ignored). Nothing when it is not such an object.
std::optional<ChannelCache> decodeSettingsForm(QByteArrayView json);

// Nothing when the file is absent, unreadable or not a cache.
std::optional<ChannelCache> readFile(const QString &path);
// Atomically (a torn write leaves the old file); owner-only. False when it could not be written.
bool writeFile(const QString &path, const ChannelCache &cache);
// True when no file is left.
bool removeFile(const QString &path);

} // namespace channelcache

} // namespace marlune::app
