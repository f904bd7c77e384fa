#include "marlune-core/channel_naming.h"
#include "marlune-core/feeds.h"
#include "marlune-core/logos.h"
#include "marlune-core/sxm_tables.h"
#include "marlune-ffi/body_records.h"
#include "marlune-ffi/methods.h"

#include <map>

namespace marlune::ffi {
namespace {

template <class T> Answer answer_map(const std::map<std::string, T> &entries) {
    json::Writer w;
    w.begin_object();
    for (const auto &[key, value] : entries) {
        w.key(key);
        write_value(w, value);
    }
    w.end_object();
    return Answer::ok(w.take());
}

} // namespace

Answer apply_sxm_canonical_order(CanonicalOrderParams &p) {
    const auto order = sxm_canonical_order(p.names);
    return answer(std::vector<std::uint64_t>(order.begin(), order.end()));
}

Answer apply_sxm_genres(CanonicalOrderParams &p) {
    json::Writer w;
    w.begin_object();
    w.key("genres");
    w.begin_array();
    for (const std::string &name : p.names) {
        w.begin_array();
        for (const std::string_view genre : sxm_genres(xm_slug(name)))
            w.string(genre);
        w.end_array();
    }
    w.end_array();
    w.key("order");
    w.begin_array();
    for (const std::string_view genre : sxm_genre_order())
        w.string(genre);
    w.end_array();
    w.end_object();
    return Answer::ok(w.take());
}

Answer apply_best_logo_url(BestLogoParams &p) {
    return answer(best_logo_url(p.name, xm_slug(p.name), p.logo, p.showName, p.showImage));
}

Answer apply_sxm_absolute_image_url(ImageKeyParams &p) {
    return answer(sxm_absolute_image_url(p.relativeKey));
}

Answer apply_lookaround_entries(LookAroundParams &p) {
    LookAroundResponse response;
    std::string error;
    if (!read_lookaround_body(p.body, response, error))
        return body_fault("lookAround body is not the expected shape: ", error);
    return answer_map(lookaround_entries(response, p.wantedUuids));
}

Answer apply_xm_feed_first_wins(XmFeedParams &p) {
    std::vector<XmFeedEntry> entries;
    std::string error;
    if (!read_xm_feed_body(p.body, entries, error))
        return body_fault("xmplaylist body is not the expected shape: ", error);
    return answer_map(xm_feed_first_wins(std::move(entries)));
}

} // namespace marlune::ffi
