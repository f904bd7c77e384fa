#include "marlune-core/track.h"

#include "marlune-core/text.h"

namespace marlune {

namespace {

constexpr std::uint64_t kLiveWindowMs = 60000;
constexpr std::uint64_t kStaleLimitMs = 360000;
constexpr std::string_view kArtistSeparator = ", ";

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

bool present_nonempty(const std::optional<std::string> &s) { return s && !s->empty(); }

// The feed's large image, else its medium one; the references' own id plays no part.
std::optional<std::string> feed_artwork(const std::optional<XmFeedEntry> &xm) {
    if (!xm || !xm->spotify) return std::nullopt;
    if (present_nonempty(xm->spotify->albumImageLarge)) return xm->spotify->albumImageLarge;
    if (present_nonempty(xm->spotify->albumImageMedium)) return xm->spotify->albumImageMedium;
    return std::nullopt;
}

// Absent and empty titles count alike everywhere below, so an absent one is read as empty.
std::string_view title_of(const std::optional<SxmNowPlayingEntry> &e) { return e ? std::string_view(e->title) : ""; }
std::string_view title_of(const std::optional<XmFeedEntry> &e) { return e ? std::string_view(e->track.title) : ""; }

bool agree(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    const std::string na = normalize_title(a);
    if (na.empty()) return false;
    const std::string nb = normalize_title(b);
    if (nb.empty()) return false;
    return na.size() <= nb.size() ? std::string_view(nb).starts_with(na) : std::string_view(na).starts_with(nb);
}

bool is_live(std::uint64_t age_ms, std::string_view shazam_title, std::string_view sxm_title,
             std::string_view xm_title) {
    if (age_ms <= kLiveWindowMs) return true;
    if (age_ms > kStaleLimitMs) return false;
    const std::string_view reference = !sxm_title.empty() ? sxm_title : xm_title;
    return reference.empty() || agree(shazam_title, reference);
}

std::string_view view_of(const std::optional<std::string> &s) { return s ? std::string_view(*s) : ""; }

} // namespace

std::string normalize_title(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    // Lower-cases first, so a non-ASCII capital that maps into ASCII (U+0130, U+212A) still counts.
    std::string lowered;
    for (std::size_t i = 0; i < title.size();) {
        const auto byte = static_cast<unsigned char>(title[i]);
        if (byte < 0x80) {
            ++i;
            char c = static_cast<char>(byte);
            if (c == '(' || c == '[') break;
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (is_ascii_alnum(c)) out += c;
            continue;
        }
        lowered.clear();
        text::append_lower(lowered, text::decode(title, i));
        for (const char c : lowered) {
            if (c == '(' || c == '[') return out;
            if (is_ascii_alnum(c)) out += c;
        }
    }
    return out;
}

bool titles_agree(const std::optional<std::string> &a, const std::optional<std::string> &b) {
    return agree(view_of(a), view_of(b));
}

bool shazam_is_live(std::uint64_t age_ms, std::string_view shazam_title, const std::optional<std::string> &sxm_title,
                    const std::optional<std::string> &xm_title) {
    return is_live(age_ms, shazam_title, view_of(sxm_title), view_of(xm_title));
}

std::optional<ResolvedTrack> resolve(const std::optional<AgedMatch> &shazam, const std::optional<McTrack> &mc_track,
                                     const std::optional<SxmNowPlayingEntry> &sxm_entry,
                                     const std::optional<XmFeedEntry> &xm_entry, const std::optional<EpgEntry> &epg) {
    if (shazam && !shazam->match.title.empty() &&
        is_live(shazam->ageMs, shazam->match.title, title_of(sxm_entry), title_of(xm_entry)))
        return ResolvedTrack{shazam->match.title, shazam->match.artist, shazam->match.albumArtUrl};

    if (sxm_entry && !sxm_entry->title.empty()) {
        ResolvedTrack track{sxm_entry->title, sxm_entry->artist, std::nullopt};
        if (agree(sxm_entry->title, title_of(xm_entry))) track.artUrl = feed_artwork(xm_entry);
        return track;
    }

    if (xm_entry && !xm_entry->track.title.empty()) {
        std::string artist;
        const auto &artists = xm_entry->track.artists;
        for (std::size_t k = 0; k < artists.size(); ++k) {
            if (k > 0) artist += kArtistSeparator;
            artist += artists[k];
        }
        return ResolvedTrack{xm_entry->track.title, std::move(artist), feed_artwork(xm_entry)};
    }

    if (mc_track && !mc_track->title.empty())
        return ResolvedTrack{mc_track->title, mc_track->artist, mc_track->albumArtUrl};

    if (epg && !epg->title.empty()) return ResolvedTrack{epg->title, std::string(), std::nullopt};

    return std::nullopt;
}

} // namespace marlune
