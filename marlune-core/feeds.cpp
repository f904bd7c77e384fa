/*
 * Reduces two kinds of now-playing data to maps keyed by channel id, and builds image URLs. The
 * look-around path takes the first cut and first show of a wanted channel and passes the chosen
 * image key to sxm_absolute_image_url. That function escapes the key into a small JSON request and
 * carries the whole request, Base64-encoded, as the URL's path. Nothing is fetched here and no
 * state is kept between calls.
 */
#include "marlune-core/feeds.h"

#include "marlune-core/json.h"
#include "marlune-core/text.h"

#include <set>

namespace marlune {

namespace {

// The key as JSON string content, with the HTML-sensitive characters escaped as well, as the image
// server's own clients write it. JSON escapes never produce those characters, so they can follow.
void append_escaped_key(std::string &out, std::string_view key) {
    std::string quoted;
    json::Writer::append_string(quoted, key);
    // Takes off the quotation marks that append_string puts round the content; the caller supplies
    // its own.
    const std::string_view plain = std::string_view(quoted).substr(1, quoted.size() - 2);
    for (std::size_t i = 0; i < plain.size();) {
        const std::size_t start = i;
        // decode moves i past the character, so the default case can copy its bytes unchanged.
        const char32_t c = text::decode(plain, i);
        switch (c) {
        case '&':
            out += "\\u0026";
            break;
        case '\'':
            out += "\\u0027";
            break;
        case '<':
            out += "\\u003c";
            break;
        case '=':
            out += "\\u003d";
            break;
        case '>':
            out += "\\u003e";
            break;
        case 0x2028:
            out += "\\u2028";
            break;
        case 0x2029:
            out += "\\u2029";
            break;
        default:
            out.append(plain, start, i - start);
        }
    }
}

std::string base64_unpadded(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    // Compared as i + 3 because size - 3 would wrap round for inputs shorter than three bytes.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t left = bytes.size() - i;
    // One byte left gives two characters and no '=', so "A" becomes "QQ".
    if (left == 1) {
        const std::uint32_t n = byte(i) << 16;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
    } else if (left == 2) {
        const std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
    }
    return out;
}

} // namespace

std::map<std::string, XmFeedEntry> xm_feed_first_wins(std::vector<XmFeedEntry> entries) {
    std::map<std::string, XmFeedEntry> by_channel;
    for (XmFeedEntry &entry : entries) {
        const auto at = by_channel.lower_bound(entry.channelId);
        if (at != by_channel.end() && at->first == entry.channelId) continue;
        // The key is copied before the entry is moved from, as a pair builds its first member
        // first. The hint saves a second search.
        by_channel.emplace_hint(at, entry.channelId, std::move(entry));
    }
    return by_channel;
}

std::map<std::string, SxmNowPlayingEntry> lookaround_entries(const LookAroundResponse &response,
                                                             const std::vector<std::string> &wanted_uuids) {
    std::map<std::string, SxmNowPlayingEntry> entries;
    const std::set<std::string_view> wanted(wanted_uuids.begin(), wanted_uuids.end());
    if (!response.channels) return entries;
    for (const auto &[id, channel] : *response.channels) {
        // A channel without cuts is left out even when it has shows, since title and artist come
        // from the cut.
        if (!wanted.contains(id) || !channel.cuts || channel.cuts->empty()) continue;
        const LookAroundCut &cut = channel.cuts->front();
        const LookAroundShow *show =
            channel.shows && !channel.shows->empty() ? &channel.shows->front() : nullptr;
        // The show's image wins; the cut's is used when there is no show or the show has none.
        const ImageRef *image = show && show->image ? &*show->image : cut.image ? &*cut.image : nullptr;
        SxmNowPlayingEntry entry;
        entry.title = cut.name;
        entry.artist = cut.artistName.value_or(std::string());
        if (image) entry.imageUrl = sxm_absolute_image_url(image->url);
        if (show) entry.showName = show->name;
        // Should an id occur twice, the later channel with cuts replaces the earlier, unlike in
        // xm_feed_first_wins.
        entries.insert_or_assign(id, std::move(entry));
    }
    return entries;
}

std::string sxm_absolute_image_url(std::string_view relative_key) {
    std::string request = R"({"key":")";
    append_escaped_key(request, relative_key);
    // The request is encoded byte for byte, so a change in spacing or member order here changes
    // every URL.
    request += R"(","edits":[{"format":{"type":"jpeg"}},{"resize":{"width":300,"height":300}}]})";
    std::string url = "https://";
    url += kSxmImageHost;
    url += '/';
    url += base64_unpadded(request);
    return url;
}

} // namespace marlune
