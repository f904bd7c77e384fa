#pragma once
// The plain records the app's stores, views, player and the core pass around, with their JSON
// forms. The app's own records decode strictly (every non-optional member required, one bad
// element fails a whole list); the provider's LiveCategory / LiveStream read leniently; optional
// fields without a value are left out when written. All decoders throw DecodingError or
// nlohmann::json::exception; use decode<T>() for a no-throw read.

#include "Marlune/model/JsonCoding.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace marlune::app {

struct Channel {
    QString id; // source prefix: "mrl-", "m3u-", "cpl-", "cst-", "rb-", or a bare provider id
    QString name;
    QString logo; // may be empty
    QString catName;
    QString url;
    bool operator==(const Channel &) const = default;
};
size_t qHash(const Channel &c, size_t seed = 0) noexcept;
// {id, name, logo, catName, url}: a channel as the views hold it and hand it on.
QVariantMap channelToVariant(const Channel &channel);
// The reverse; nothing for a value that is not such a map.
std::optional<Channel> channelFromVariant(const QVariant &item);

struct EPGEntry {
    QString title;
    QString desc;
    QString start;    // display text
    QString end;      // display text
    double endTs = 0; // seconds since 1970 UTC
};

struct CustomStation {
    QString id;
    QString name;
    QString url;
    QString logo;
    bool operator==(const CustomStation &) const = default;
};
size_t qHash(const CustomStation &s, size_t seed = 0) noexcept;

struct CustomPlaylist {
    QString id;
    QString name;
    QString url;
    bool operator==(const CustomPlaylist &) const = default;
};
size_t qHash(const CustomPlaylist &p, size_t seed = 0) noexcept;

struct WidgetFavorite {
    QString id;
    QString name;
    QString logoURL;
    bool operator==(const WidgetFavorite &) const = default;
};
size_t qHash(const WidgetFavorite &f, size_t seed = 0) noexcept;

struct PlexServer {
    QString name;
    QString uri;
};

struct PlexLibrary {
    QString id;
    QString title;
    bool operator==(const PlexLibrary &) const = default;
};

struct PlexAlbum {
    QString id;
    QString title;
    QString subtitle;
    std::optional<QUrl> thumbURL;
    bool operator==(const PlexAlbum &) const = default;
};

struct PlexTrack {
    QString id;
    QString title;
    QString artist;
    QString album;
    std::optional<std::int64_t> trackNumber;
    std::optional<double> duration; // seconds
    std::optional<QString> thumbPath;
    QString partKey;
    bool operator==(const PlexTrack &) const = default;

    // plexServerURL of thumbPath; nullopt without a thumb.
    std::optional<QUrl> thumbURL(const QString &serverBase, const QString &token) const;
    // plexServerURL of partKey, the address the track streams from.
    std::optional<QUrl> streamURL(const QString &serverBase, const QString &token) const;
};

// A path from the Plex media server's data (a thumbnail, a part) on the server's address, with the
// token as the query item "X-Plex-Token". The path is joined as a path, so whatever it holds
// ("@host", "//host", a query) the request stays with the server's scheme, host and port; spaces
// and the like are encoded. Nullopt unless `serverBase` is an http(s) address with a host.
std::optional<QUrl> plexServerURL(const QString &serverBase, const QString &path, const QString &token);

// Provider records (the provider's own member names).
struct LiveCategory {
    QString category_id;
    QString category_name;
};

struct LiveStream {
    std::int64_t stream_id = 0;
    QString name;
    std::optional<QString> stream_icon;
    std::optional<QString> category_id;
    std::optional<QString> stream_type;
    std::optional<QString> epg_channel_id;
};

// Timestamps stay the provider's texts; numbers are read as their decimal text so a provider
// that sends numbers still gets a guide.
struct EPGListing {
    QString title;
    QString description;
    QString start_timestamp;
    QString stop_timestamp;
};

struct EPGListingsResponse {
    QList<EPGListing> epg_listings;
};

// Feed records, as "xm.parseFeed" answers them.
struct XMTrack {
    QString title;
    QList<QString> artists;
    bool operator==(const XMTrack &) const = default;
};

struct XMSpotify {
    std::optional<QString> id;
    std::optional<QString> albumImageMedium;
    std::optional<QString> albumImageLarge;
    bool operator==(const XMSpotify &) const = default;
};

struct XMFeedEntry {
    QString channelId;
    XMTrack track;
    std::optional<XMSpotify> spotify;
    bool operator==(const XMFeedEntry &) const = default;
};

// Tracks exchanged with the core's track resolution. The app's field names end in URL; the core's
// JSON keys are "albumArtUrl", "imageUrl" and "artUrl".
struct MCTrack {
    QString title;
    QString artist;
    std::optional<QUrl> albumArtURL;
    bool operator==(const MCTrack &) const = default;
};

struct SXMNowPlayingEntry {
    QString title;
    QString artist;
    std::optional<QString> imageURL;
    std::optional<QString> showName;
    bool operator==(const SXMNowPlayingEntry &) const = default;
};

struct ResolvedTrack {
    QString title;
    QString artist;
    std::optional<QString> artURL;
    bool operator==(const ResolvedTrack &) const = default;
};

// JSON coding (ADL).
void to_json(Json &j, const Channel &v);
void from_json(const Json &j, Channel &v);
void to_json(Json &j, const EPGEntry &v);
void from_json(const Json &j, EPGEntry &v);
void to_json(Json &j, const CustomStation &v);
void from_json(const Json &j, CustomStation &v);
void to_json(Json &j, const CustomPlaylist &v);
void from_json(const Json &j, CustomPlaylist &v);
void to_json(Json &j, const WidgetFavorite &v);
void from_json(const Json &j, WidgetFavorite &v);
void to_json(Json &j, const PlexServer &v);
void from_json(const Json &j, PlexServer &v);
void from_json(const Json &j, LiveCategory &v);
void from_json(const Json &j, LiveStream &v);
void to_json(Json &j, const EPGListing &v);
void from_json(const Json &j, EPGListing &v);
void to_json(Json &j, const EPGListingsResponse &v);
void from_json(const Json &j, EPGListingsResponse &v);
void from_json(const Json &j, XMTrack &v);
void from_json(const Json &j, XMSpotify &v);
void from_json(const Json &j, XMFeedEntry &v);
void to_json(Json &j, const XMTrack &v);
void to_json(Json &j, const XMSpotify &v);
void to_json(Json &j, const XMFeedEntry &v);
void to_json(Json &j, const MCTrack &v);
void from_json(const Json &j, MCTrack &v);
void to_json(Json &j, const SXMNowPlayingEntry &v);
void from_json(const Json &j, SXMNowPlayingEntry &v);
void from_json(const Json &j, ResolvedTrack &v);
void to_json(Json &j, const ResolvedTrack &v);

// The text without tabs and Unicode space separators at either end (line breaks stay).
QString trimSpaces(const QString &text);
// The favourites key: the id for "mrl-" ids, else the name lower-cased keeping letters and numbers.
QString channelFavoriteKey(const Channel &channel);
// The copy of a channel that is written to a file (favourites, the widget file): a personal-library
// ("mrl-") song's logo and stream address without their login (LoginQuery.h), which is added back
// when the song is read (refreshedChannel). Any other channel unchanged.
Channel storedChannel(const Channel &channel);
// `first` + `separator` + `second` unless `second` is blank or equals `first` ignoring case and
// surrounding spaces/tabs; then `first`.
QString joinIfDistinct(const QString &first, const QString &second, const QString &separator);
// Whether a server address names an M3U playlist (".m3u"/".m3u8" before any query or fragment).
bool isPlaylistURL(const QString &address);

} // namespace marlune::app
