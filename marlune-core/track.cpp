#include "marlune-core/track.h"

#include "marlune-core/text.h"

namespace marlune {

namespace {

constexpr std::uint64_t kLiveWindowMs = 60000;
constexpr std::uint64_t kStaleLimitMs = 360000;
constexpr std::string_view kArtistSeparator = ", ";

bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

bool present_nonempty(const std::optional<std::string> &s) {
    return s && !s->empty();
}

// The feed's large image, else its medium one; the references' own id plays no part.
std::optional<std::string> feed_artwork(const std::optional<XmFeedEntry> &xm) {
    if (!xm || !xm->spotify) return std::nullopt;
    if (present_nonempty(xm->spotify->albumImageLarge)) return xm->spotify->albumImageLarge;
    if (present_nonempty(xm->spotify->albumImageMedium)) return xm->spotify->albumImageMedium;
    return std::nullopt;
}

// Absent and empty titles count alike everywhere below, so an absent one is read as empty.
std::string_view title_of(const std::optional<SxmNowPlayingEntry> &e) {
    return e ? std::string_view(e->title) : "";
}
std::string_view title_of(const std::optional<XmFeedEntry> &e) {
    return e ? std::string_view(e->track.title) : "";
}

// The comparison form of a title, one character at a time, so titles compare without being copied.
class NormalizedChars {
public:
    explicit NormalizedChars(std::string_view title) : title_(title) {}

    // The next kept character, or 0 once the title or its part before a bracket is used up.
    char next() {
        while (true) {
            char c;
            if (pending_at_ < pending_.size()) {
                c = pending_[pending_at_++];
            } else if (cut_ || at_ >= title_.size()) {
                return 0;
            } else if (const auto byte = static_cast<unsigned char>(title_[at_]); byte < 0x80) {
                ++at_;
                c = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
            } else {
                // Lower-cased first, so a capital that maps into ASCII (U+0130, U+212A) still counts.
                pending_.clear();
                pending_at_ = 0;
                text::append_lower(pending_, text::decode(title_, at_));
                continue;
            }
            if (c == '(' || c == '[') {
                cut_ = true;
                pending_.clear();
                return 0;
            }
            if (is_ascii_alnum(c)) return c;
        }
    }

private:
    std::string_view title_;
    std::size_t at_ = 0;
    std::string pending_; // the lower-case form of one non-ASCII character: fits the small-string buffer
    std::size_t pending_at_ = 0;
    bool cut_ = false;
};

// Equal, or one begins with the other; a title that normalises to nothing agrees with none.
bool agree(std::string_view a, std::string_view b) {
    NormalizedChars na(a), nb(b);
    char ca = na.next(), cb = nb.next();
    if (ca == 0 || cb == 0) return false;
    while (ca != 0 && cb != 0) {
        if (ca != cb) return false;
        ca = na.next();
        cb = nb.next();
    }
    return true;
}

bool is_live(std::uint64_t age_ms, std::string_view shazam_title, std::string_view sxm_title,
             std::string_view xm_title) {
    if (age_ms <= kLiveWindowMs) return true;
    if (age_ms > kStaleLimitMs) return false;
    const std::string_view reference = !sxm_title.empty() ? sxm_title : xm_title;
    return reference.empty() || agree(shazam_title, reference);
}

std::string_view view_of(const std::optional<std::string> &s) {
    return s ? std::string_view(*s) : "";
}

} // namespace

std::string normalize_title(std::string_view title) {
    std::string out;
    NormalizedChars chars(title);
    for (char c = chars.next(); c != 0; c = chars.next())
        out += c;
    return out;
}

bool titles_agree(const std::optional<std::string> &a, const std::optional<std::string> &b) {
    return agree(view_of(a), view_of(b));
}

bool shazam_is_live(std::uint64_t age_ms, std::string_view shazam_title,
                    const std::optional<std::string> &sxm_title, const std::optional<std::string> &xm_title) {
    return is_live(age_ms, shazam_title, view_of(sxm_title), view_of(xm_title));
}

std::optional<ResolvedTrack> resolve(const std::optional<AgedMatch> &shazam,
                                     const std::optional<McTrack> &mc_track,
                                     const std::optional<SxmNowPlayingEntry> &sxm_entry,
                                     const std::optional<XmFeedEntry> &xm_entry,
                                     const std::optional<EpgEntry> &epg) {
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
