/*
 * Converts the app's records between three forms: C++ structs, JSON and the QVariantMap the views
 * hold. The JSON library finds each to_json / from_json pair by argument type, so nested records
 * decode through one another: a feed entry pulls in its track, which pulls in its artist list.
 * Decoding reports bad input by throwing, while the variant and URL helpers answer nullopt. The
 * rest are pure text helpers that build Plex addresses, favourites keys and joined titles and
 * recognise playlist addresses. They keep no state between calls.
 */
#include "Marlune/model/Records.h"

#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/LoginQuery.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

namespace marlune::app {

using namespace json;

// Covers the same five fields the defaulted operator== compares, so equal channels land in the
// same bucket. Hashing anything that == ignores would break lookups in QHash and QSet. The same
// rule holds for the three hashes further down.
size_t qHash(const Channel &c, size_t seed) noexcept {
    return qHashMulti(seed, c.id, c.name, c.logo, c.catName, c.url);
}
QVariantMap channelToVariant(const Channel &channel) {
    return {{QStringLiteral("id"), channel.id},
            {QStringLiteral("name"), channel.name},
            {QStringLiteral("logo"), channel.logo},
            {QStringLiteral("catName"), channel.catName},
            {QStringLiteral("url"), channel.url}};
}

// A value that is not a map converts to an empty one, so both cases give nullopt. A map with any
// entry is accepted: missing keys become empty strings, so {"id": "rb-1"} gives a channel with
// four empty fields.
std::optional<Channel> channelFromVariant(const QVariant &item) {
    const QVariantMap map = item.toMap();
    if (map.isEmpty()) return std::nullopt;
    return Channel{map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("name")).toString(),
                   map.value(QStringLiteral("logo")).toString(),
                   map.value(QStringLiteral("catName")).toString(),
                   map.value(QStringLiteral("url")).toString()};
}

size_t qHash(const CustomStation &s, size_t seed) noexcept {
    return qHashMulti(seed, s.id, s.name, s.url, s.logo);
}
size_t qHash(const CustomPlaylist &p, size_t seed) noexcept {
    return qHashMulti(seed, p.id, p.name, p.url);
}
size_t qHash(const WidgetFavorite &f, size_t seed) noexcept {
    return qHashMulti(seed, f.id, f.name, f.logoURL);
}

namespace {

// An absent value leaves the key out instead of writing null.
void putOptional(Json &j, const char *key, const std::optional<QString> &value) {
    if (value) j[key] = *value;
}

// One element of another type fails the whole list: ["A", 3] throws instead of giving just "A".
QList<QString> requireStringList(const Json &j, const char *key) {
    QList<QString> out;
    for (const Json &element : requireArray(j, key)) {
        if (!element.is_string())
            throw DecodingError(std::string("member \"") + key + "\" holds a non-string");
        out << QString::fromStdString(element.get_ref<const std::string &>());
    }
    return out;
}

} // namespace

void to_json(Json &j, const Channel &v) {
    j = Json{{"id", v.id}, {"name", v.name}, {"logo", v.logo}, {"catName", v.catName}, {"url", v.url}};
}
void from_json(const Json &j, Channel &v) {
    // The braces fill the members in the order the struct declares them, so reordering the
    // struct's QString members would silently swap values here. The target is assigned only after
    // each member has been read, so a throw leaves it as it was.
    v = Channel{requireString(j, "id"), requireString(j, "name"), requireString(j, "logo"),
                requireString(j, "catName"), requireString(j, "url")};
}

void to_json(Json &j, const EPGEntry &v) {
    j = Json{{"title", v.title}, {"desc", v.desc}, {"start", v.start}, {"end", v.end}, {"endTs", v.endTs}};
}
void from_json(const Json &j, EPGEntry &v) {
    v = EPGEntry{requireString(j, "title"), requireString(j, "desc"), requireString(j, "start"),
                 requireString(j, "end"), requireNumber(j, "endTs")};
}

void to_json(Json &j, const CustomStation &v) {
    j = Json{{"id", v.id}, {"name", v.name}, {"url", v.url}, {"logo", v.logo}};
}
void from_json(const Json &j, CustomStation &v) {
    v = CustomStation{requireString(j, "id"), requireString(j, "name"), requireString(j, "url"),
                      requireString(j, "logo")};
}

void to_json(Json &j, const CustomPlaylist &v) {
    j = Json{{"id", v.id}, {"name", v.name}, {"url", v.url}};
}
void from_json(const Json &j, CustomPlaylist &v) {
    v = CustomPlaylist{requireString(j, "id"), requireString(j, "name"), requireString(j, "url")};
}

void to_json(Json &j, const WidgetFavorite &v) {
    j = Json{{"id", v.id}, {"name", v.name}, {"logoURL", v.logoURL}};
}
void from_json(const Json &j, WidgetFavorite &v) {
    v = WidgetFavorite{requireString(j, "id"), requireString(j, "name"), requireString(j, "logoURL")};
}

void to_json(Json &j, const PlexServer &v) {
    j = Json{{"name", v.name}, {"uri", v.uri}};
}
void from_json(const Json &j, PlexServer &v) {
    v = PlexServer{requireString(j, "name"), requireString(j, "uri")};
}

void from_json(const Json &j, LiveCategory &v) {
    expectObject(j, "category");
    // A member that cannot be read as text becomes an empty string, so an incomplete category does
    // not fail the decode.
    v = LiveCategory{lenientString(j, "category_id").value_or(QString()),
                     lenientString(j, "category_name").value_or(QString())};
}

void from_json(const Json &j, LiveStream &v) {
    expectObject(j, "stream");
    // A stream without a readable number gets id 0, so 0 can also mean that no id was sent. The
    // four optional fields below stay nullopt instead, which lets callers tell a missing value
    // from an empty one.
    v.stream_id = lenientInt(j, "stream_id").value_or(0);
    v.name = lenientString(j, "name").value_or(QString());
    v.stream_icon = lenientString(j, "stream_icon");
    v.category_id = lenientString(j, "category_id");
    v.stream_type = lenientString(j, "stream_type");
    v.epg_channel_id = lenientString(j, "epg_channel_id");
}

void to_json(Json &j, const EPGListing &v) {
    j = Json{{"title", v.title},
             {"description", v.description},
             {"start_timestamp", v.start_timestamp},
             {"stop_timestamp", v.stop_timestamp}};
}
void from_json(const Json &j, EPGListing &v) {
    // The fields are assigned one at a time, so a throw further down can leave the target partly
    // filled.
    v.title = requireString(j, "title");
    v.description = requireString(j, "description");
    // Some providers send the timestamps as numbers; read them as their text so the guide still loads.
    const auto start = lenientString(j, "start_timestamp");
    const auto stop = lenientString(j, "stop_timestamp");
    // Only the type of a timestamp is treated leniently, not its presence. A listing without one
    // throws, and through the list decoder that fails the whole EPGListingsResponse.
    if (!start) throw DecodingError("member \"start_timestamp\" is missing");
    if (!stop) throw DecodingError("member \"stop_timestamp\" is missing");
    v.start_timestamp = *start;
    v.stop_timestamp = *stop;
}

void to_json(Json &j, const EPGListingsResponse &v) {
    // Starts as an explicit array so that zero listings are written as []; a default Json would be
    // null, which is not the array the decoder asks for.
    Json list = Json::array();
    for (const auto &listing : v.epg_listings)
        list.push_back(listing);
    j = Json{{"epg_listings", std::move(list)}};
}
void from_json(const Json &j, EPGListingsResponse &v) {
    // The loop appends, so a reused target would otherwise keep its earlier listings.
    v.epg_listings.clear();
    for (const Json &element : requireArray(j, "epg_listings"))
        v.epg_listings << element.get<EPGListing>();
}

void from_json(const Json &j, XMTrack &v) {
    v = XMTrack{requireString(j, "title"), requireStringList(j, "artists")};
}
void from_json(const Json &j, XMSpotify &v) {
    expectObject(j, "spotify");
    v = XMSpotify{optionalString(j, "id"), optionalString(j, "albumImageMedium"),
                  optionalString(j, "albumImageLarge")};
}
void from_json(const Json &j, XMFeedEntry &v) {
    v.channelId = requireString(j, "channelId");
    v.track = requireObject(j, "track").get<XMTrack>();
    // A missing member and a null one both mean that there is no Spotify data. Any other
    // non-object fails the entry. The reset matters when the target already held a value.
    const auto it = j.find("spotify");
    if (it == j.end() || it->is_null())
        v.spotify.reset();
    else if (!it->is_object())
        throw DecodingError("member \"spotify\" is not an object");
    else
        v.spotify = it->get<XMSpotify>();
}
void to_json(Json &j, const XMTrack &v) {
    // An explicit array, so a track without artists is written as [] and can be read back by
    // requireStringList.
    Json artists = Json::array();
    for (const auto &a : v.artists)
        artists.push_back(a);
    j = Json{{"title", v.title}, {"artists", std::move(artists)}};
}
void to_json(Json &j, const XMSpotify &v) {
    // Without this line a record with no values would stay null, which the feed entry decoder
    // reads as no Spotify data at all. As {} it comes back as a present but empty record.
    j = Json::object();
    putOptional(j, "id", v.id);
    putOptional(j, "albumImageMedium", v.albumImageMedium);
    putOptional(j, "albumImageLarge", v.albumImageLarge);
}
void to_json(Json &j, const XMFeedEntry &v) {
    j = Json{{"channelId", v.channelId}, {"track", v.track}};
    if (v.spotify) j["spotify"] = *v.spotify;
}

void to_json(Json &j, const MCTrack &v) {
    j = Json{{"title", v.title}, {"artist", v.artist}};
    if (v.albumArtURL) j["albumArtUrl"] = v.albumArtURL->toString(QUrl::FullyEncoded);
}
void from_json(const Json &j, MCTrack &v) {
    v.title = requireString(j, "title");
    v.artist = requireString(j, "artist");
    // Cleared first, because the lines below only ever set it; a reused target would otherwise
    // keep old artwork.
    v.albumArtURL.reset();
    if (const auto art = optionalString(j, "albumArtUrl")) {
        const QUrl url = outsideUrl(*art);
        // An empty or invalid address leaves the track without artwork instead of failing it,
        // unlike a missing title or artist.
        if (url.isValid() && !art->isEmpty()) v.albumArtURL = url;
    }
}

void to_json(Json &j, const SXMNowPlayingEntry &v) {
    j = Json{{"title", v.title}, {"artist", v.artist}};
    putOptional(j, "imageUrl", v.imageURL);
    putOptional(j, "showName", v.showName);
}
void from_json(const Json &j, SXMNowPlayingEntry &v) {
    v = SXMNowPlayingEntry{requireString(j, "title"), requireString(j, "artist"),
                           optionalString(j, "imageUrl"), optionalString(j, "showName")};
}

void from_json(const Json &j, ResolvedTrack &v) {
    v = ResolvedTrack{requireString(j, "title"), requireString(j, "artist"), optionalString(j, "artUrl")};
}
void to_json(Json &j, const ResolvedTrack &v) {
    j = Json{{"title", v.title}, {"artist", v.artist}};
    putOptional(j, "artUrl", v.artURL);
}

std::optional<QUrl> PlexTrack::thumbURL(const QString &serverBase, const QString &token) const {
    // Only a missing thumbPath gives nullopt here. A present but empty one still yields an
    // address, since plexServerURL turns it into "/".
    if (!thumbPath) return std::nullopt;
    return plexServerURL(serverBase, *thumbPath, token);
}

std::optional<QUrl> PlexTrack::streamURL(const QString &serverBase, const QString &token) const {
    return plexServerURL(serverBase, partKey, token);
}

std::optional<QUrl> plexServerURL(const QString &serverBase, const QString &path, const QString &token) {
    QUrl url(serverBase.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    // Path, query and fragment of the server's text, split here so that none of it can be read
    // as a scheme or an authority.
    QString ownPath = path.trimmed();
    // The fragment is cut before the query is looked for, because a "?" behind "#" belongs to the
    // fragment: "/a#b?c" must become "/a" with no query.
    if (const qsizetype hash = ownPath.indexOf(u'#'); hash >= 0) ownPath.truncate(hash);
    QString query;
    if (const qsizetype mark = ownPath.indexOf(u'?'); mark >= 0) {
        query = ownPath.mid(mark + 1);
        ownPath.truncate(mark);
    }
    // With a host present, QUrl accepts only a path that starts with "/". The slash also keeps
    // text such as "@host" from running into the end of the base path.
    if (!ownPath.startsWith(u'/')) ownPath.prepend(u'/');
    QString basePath = url.path(QUrl::FullyEncoded);
    // Stripping the base's trailing slashes avoids a double slash at the joint; a base path of "/"
    // becomes empty.
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    // Tolerant mode keeps existing escapes and encodes raw spaces. The default decoded mode would
    // turn "%20" into "%2520", also in the base path, which was taken in encoded form.
    url.setPath(basePath + ownPath, QUrl::TolerantMode);
    if (!query.isEmpty()) query += u'&';
    // This replaces any query the base address had. The token is encoded on its own so that a "&"
    // or "#" inside it cannot end the item early.
    url.setQuery(query + u"X-Plex-Token=" + percentEncoded(token), QUrl::TolerantMode);
    url.setFragment(QString());
    if (!url.isValid()) return std::nullopt;
    return url;
}

Channel storedChannel(const Channel &channel) {
    if (!channel.id.startsWith(u"mrl-")) return channel;
    // Works on a copy, so the caller's channel keeps its login and stays playable. The id is
    // untouched, so channelFavoriteKey gives the same key for both.
    Channel stored = channel;
    stored.logo = withoutLoginItems(channel.logo);
    stored.url = withoutLoginItems(channel.url);
    return stored;
}

QString channelFavoriteKey(const Channel &channel) {
    // Other channels are keyed by name alone: "BBC Radio 1" gives "bbcradio1" whatever the id, so
    // equally named channels from different sources share a key. A name without letters or digits
    // gives an empty key.
    if (channel.id.startsWith(u"mrl-")) return channel.id;
    // Names are nearly always ASCII: one pass, one allocation (lists key every channel often).
    const QString &name = channel.name;
    // The result can never be longer than the name, so a buffer of that size is filled by index
    // and cut to the kept length at the end.
    QString ascii(name.size(), Qt::Uninitialized);
    qsizetype kept = 0;
    bool onlyAscii = true;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            // The partial result is dropped, and the slower path below starts again from the full
            // name.
            onlyAscii = false;
            break;
        }
        if (u >= u'A' && u <= u'Z')
            ascii[kept++] = QChar(u + 32);
        else if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            ascii[kept++] = c;
    }
    if (onlyAscii) {
        ascii.truncate(kept);
        return ascii;
    }
    const QString lower = name.toLower();
    QString key;
    key.reserve(lower.size());
    // Whole user-perceived characters are kept or dropped, judged by their first code point, so a
    // decomposed "e" + accent or an Indic syllable keeps its marks.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    // toNextBoundary answers -1 past the end, which is below start and ends the loop. For
    // "Ü-Radio" the pieces are ü, -, r, a, d, i, o; the hyphen is dropped, giving "üradio".
    for (qsizetype end = graphemes.toNextBoundary(); end > start;
         start = end, end = graphemes.toNextBoundary()) {
        const QStringView grapheme = QStringView(lower).sliced(start, end - start);
        char32_t first = grapheme.front().unicode();
        // Characters beyond U+FFFF take two UTF-16 units. Judged by the first unit alone they
        // would never count as letters.
        if (grapheme.size() > 1 && grapheme[0].isHighSurrogate() && grapheme[1].isLowSurrogate())
            first = QChar::surrogateToUcs4(grapheme[0], grapheme[1]);
        if (QChar::isLetterOrNumber(first)) key += grapheme;
    }
    return key;
}

QString trimSpaces(const QString &text) {
    auto isSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpace(text.at(begin)))
        ++begin;
    // Stopping at begin keeps the range valid for blank text, where the first loop has already
    // consumed everything and the result is empty.
    while (end > begin && isSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

namespace {

// The text before the first separator, or what follows it when nothing comes before: "a?b" gives
// "a", "?b" gives "b". A lone "?" comes back unchanged.
QString firstNonEmptyPiece(const QString &text, QChar separator) {
    const auto at = text.indexOf(separator);
    if (at < 0) return text;
    const QString head = text.left(at);
    if (!head.isEmpty()) return head;
    const QString tail = text.mid(at + 1);
    return tail.isEmpty() ? text : tail;
}

} // namespace

QString joinIfDistinct(const QString &first, const QString &second, const QString &separator) {
    // Trimming serves only the tests; the joined result uses the untouched texts. "Abba" with "
    // ABBA " gives "Abba", while "Abba" with "Live" and " - " gives "Abba - Live".
    const QString b = trimSpaces(second);
    if (b.isEmpty()) return first;
    if (trimSpaces(first).compare(b, Qt::CaseInsensitive) == 0) return first;
    return first + separator + second;
}

bool isPlaylistURL(const QString &address) {
    QString text = firstNonEmptyPiece(firstNonEmptyPiece(address, u'?'), u'#').toLower();
    while (text.endsWith(u'/'))
        text.chop(1);
    return text.endsWith(u".m3u") || text.endsWith(u".m3u8");
}

} // namespace marlune::app
