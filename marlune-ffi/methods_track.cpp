#include "marlune-core/track.h"
#include "marlune-ffi/methods.h"

namespace marlune::ffi {

Answer apply_track_resolve(ResolveParams &p) {
    if (p.shazamMatch && !p.shazamAgeMs) {
        return Answer::error(ErrorBody::invalid_params(
            "shazamMatch requires shazamAgeMs \u2014 a match without an age is what pinned the lock screen "
            "(BUG-1). Send SystemClock.elapsedRealtime() - matchedAtElapsed."));
    }
    std::optional<AgedMatch> shazam;
    if (p.shazamMatch) shazam = AgedMatch{std::move(*p.shazamMatch), *p.shazamAgeMs};
    return answer(resolve(shazam, p.mcTrack, p.sxmEntry, p.xmEntry, p.epg));
}

Answer apply_titles_agree(TitlesAgreeParams &p) {
    return answer(titles_agree(p.a, p.b));
}

Answer apply_shazam_is_live(ShazamLiveParams &p) {
    return answer(shazam_is_live(p.ageMs, p.shazamTitle, p.sxmTitle, p.xmTitle));
}

} // namespace marlune::ffi
