#include "marlune-core/track.h"
#include "marlune-ffi/methods.h"
#include "marlune-ffi/params.h"

namespace marlune::ffi {

Answer track_resolve(json::Value params) {
    ResolveParams p;
    if (auto refused = read_params(params, p)) return *refused;
    if (p.shazamMatch && !p.shazamAgeMs) {
        return Answer::error(ErrorBody::invalid_params(
            "shazamMatch requires shazamAgeMs \u2014 a match without an age is what pinned the lock screen "
            "(BUG-1). Send SystemClock.elapsedRealtime() - matchedAtElapsed."));
    }
    std::optional<AgedMatch> shazam;
    if (p.shazamMatch) shazam = AgedMatch{std::move(*p.shazamMatch), *p.shazamAgeMs};
    return answer(resolve(shazam, p.mcTrack, p.sxmEntry, p.xmEntry, p.epg));
}

Answer track_titles_agree(json::Value params) {
    TitlesAgreeParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(titles_agree(p.a, p.b));
}

Answer track_shazam_is_live(json::Value params) {
    ShazamLiveParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(shazam_is_live(p.ageMs, p.shazamTitle, p.sxmTitle, p.xmTitle));
}

} // namespace marlune::ffi
