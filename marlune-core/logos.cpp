/*
 * Chooses the picture address shown for a channel, identified by its slug. Fixed club tables are
 * flattened once into a sorted list of slug and address rows, which later lookups search by binary
 * search. The final choice runs through a fixed order: a row from that list, then the provider's
 * own logo for the listed slugs, then artwork of the current show, then the provider's logo again
 * as the fallback. The row list is the one piece of state built at run time, and it is not changed
 * after its first use.
 */
#include "marlune-core/logos.h"

#include "marlune-core/channel_naming.h"
#include "marlune-core/sxm_tables.h"
#include "marlune-core/text.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

namespace marlune {

namespace {

// Sorted by bytes.
constexpr std::array<std::string_view, 20> kPreferProvider = {
    "60sgold",
    "70son7",
    "80son8",
    "90son9",
    "countrytop1000",
    "elvisradio",
    "kidsplace",
    "poprocks",
    "poptop500",
    "primecountry",
    "rockbar",
    "siriusxmchill",
    "siriusxmhits1",
    "theheat",
    "thepulse",
    "theverge",
    "topofthecountryradio",
    "williesroadhouse",
    "y2kountry",
    "yachtrockradio",
};

// One row of a league table: the slug to match byte for byte, and the file name stem of the club's
// picture.
struct Club {
    std::string_view slug;
    std::string_view abbreviation;
};

// Ties a path segment to its club table. The span does not own the rows, so it must refer to
// storage that outlives it, as the namespace-level tables do.
struct League {
    std::string_view code;
    std::span<const Club> clubs;
};

// Row order is free in the club tables, because the combined list is sorted when it is built.
// Abbreviations may repeat between leagues: "ari" is used here and in baseball, and the league
// code keeps the two addresses apart.
constexpr Club kFootball[] = {
    {"arizonacardinals", "ari"},  {"atlantafalcons", "atl"},       {"baltimoreravens", "bal"},
    {"buffalobills", "buf"},      {"carolinapanthers", "car"},     {"chicagobears", "chi"},
    {"cincinnatibengals", "cin"}, {"clevelandbrowns", "cle"},      {"dallascowboys", "dal"},
    {"denverbroncos", "den"},     {"detroitlions", "det"},         {"greenbaypackers", "gb"},
    {"houstontexans", "hou"},     {"indianapoliscolts", "ind"},    {"jacksonvillejaguars", "jax"},
    {"kansascitychiefs", "kc"},   {"lasvegasraiders", "lv"},       {"losangeleschargers", "lac"},
    {"losangelesrams", "lar"},    {"miamidolphins", "mia"},        {"minnesotavikings", "min"},
    {"newenglandpatriots", "ne"}, {"neworleanssaints", "no"},      {"newyorkgiants", "nyg"},
    {"newyorkjets", "nyj"},       {"philadelphiaeagles", "phi"},   {"pittsburghsteelers", "pit"},
    {"sanfrancisco49ers", "sf"},  {"seattleseahawks", "sea"},      {"tampabaybuccaneers", "tb"},
    {"tennesseetitans", "ten"},   {"washingtoncommanders", "wsh"},
};

// Two slugs may share a picture: "athletics" and "oaklandathletics" both lead to "oak", so either
// spelling finds it.
constexpr Club kBaseball[] = {
    {"arizonadiamondbacks", "ari"},  {"athletics", "oak"},         {"atlantabraves", "atl"},
    {"baltimoreorioles", "bal"},     {"bostonredsox", "bos"},      {"chicagocubs", "chc"},
    {"chicagowhitesox", "chw"},      {"cincinnatireds", "cin"},    {"clevelandguardians", "cle"},
    {"coloradorockies", "col"},      {"detroittigers", "det"},     {"houstonastros", "hou"},
    {"kansascityroyals", "kc"},      {"losangelesangels", "laa"},  {"losangelesdodgers", "lad"},
    {"miamimarlins", "mia"},         {"milwaukeebrewers", "mil"},  {"minnesotatwins", "min"},
    {"newyorkmets", "nym"},          {"newyorkyankees", "nyy"},    {"oaklandathletics", "oak"},
    {"philadelphiaphillies", "phi"}, {"pittsburghpirates", "pit"}, {"sandiegopadres", "sd"},
    {"sanfranciscogiants", "sf"},    {"seattlemariners", "sea"},   {"stlouiscardinals", "stl"},
    {"tampabayrays", "tb"},          {"texasrangers", "tex"},      {"torontobluejays", "tor"},
    {"washingtonnationals", "wsh"},
};

// Abbreviations vary in length, from "ny" to "utah", and go into the address exactly as written.
constexpr Club kBasketball[] = {
    {"atlantahawks", "atl"},
    {"bostonceltics", "bos"},
    {"brooklynnets", "bkn"},
    {"charlottehornets", "cha"},
    {"chicagobulls", "chi"},
    {"clevelandcavaliers", "cle"},
    {"dallasmavericks", "dal"},
    {"denvernuggets", "den"},
    {"detroitpistons", "det"},
    {"goldenstatewarriors", "gs"},
    {"houstonrockets", "hou"},
    {"indianapacers", "ind"},
    {"losangelesclippers", "lac"},
    {"losangeleslakers", "lal"},
    {"memphisgrizzlies", "mem"},
    {"miamiheat", "mia"},
    {"milwaukeebucks", "mil"},
    {"minnesotatimberwolves", "min"},
    {"neworleanspelicans", "no"},
    {"newyorkknicks", "ny"},
    {"oklahomacitythunder", "okc"},
    {"orlandomagic", "orl"},
    {"philadelphia76ers", "phi"},
    {"phoenixsuns", "phx"},
    {"portlandtrailblazers", "por"},
    {"sacramentokings", "sac"},
    {"sanantoniospurs", "sa"},
    {"torontoraptors", "tor"},
    {"utahjazz", "utah"},
    {"washingtonwizards", "wsh"},
};

// "utahhockeyclub" and "utahmammoth" are both kept and share "uth".
constexpr Club kIceHockey[] = {
    {"anaheimducks", "ana"},       {"bostonbruins", "bos"},        {"buffalosabres", "buf"},
    {"calgaryflames", "cgy"},      {"carolinahurricanes", "car"},  {"chicagoblackhawks", "chi"},
    {"coloradoavalanche", "col"},  {"columbusbluejackets", "cbj"}, {"dallasstars", "dal"},
    {"detroitredwings", "det"},    {"edmontonoilers", "edm"},      {"floridapanthers", "fla"},
    {"losangeleskings", "la"},     {"minnesotawild", "min"},       {"montrealcanadiens", "mtl"},
    {"nashvillepredators", "nsh"}, {"newjerseydevils", "nj"},      {"newyorkislanders", "nyi"},
    {"newyorkrangers", "nyr"},     {"ottawasenators", "ott"},      {"philadelphiaflyers", "phi"},
    {"pittsburghpenguins", "pit"}, {"sanjosesharks", "sj"},        {"seattlekraken", "sea"},
    {"stlouisblues", "stl"},       {"tampabaylightning", "tb"},    {"torontomapleleafs", "tor"},
    {"utahhockeyclub", "uth"},     {"utahmammoth", "uth"},         {"vancouvercanucks", "van"},
    {"vegasgoldenknights", "vgk"}, {"washingtoncapitals", "wsh"},  {"winnipegjets", "wpg"},
};

// A new club table has no effect until it is listed here, since the row builder walks this array
// alone.
constexpr std::array<League, 4> kLeagues = {{
    {"nfl", kFootball},
    {"mlb", kBaseball},
    {"nba", kBasketball},
    {"nhl", kIceHockey},
}};

// The talk channel whose provider logo is replaced by its podcast artwork.
constexpr std::size_t kTalkChannelPosition = 95;

using LogoRows = std::vector<std::pair<std::string, std::string>>;

// The function-local static is built on the first call, and the language makes that safe when
// several threads arrive together. The rows then stay put, which lets lookups hand out views into
// them.
const LogoRows &sports_logos() {
    static const LogoRows rows = [] {
        LogoRows r;
        // For example, "greenbaypackers" with "gb" under "nfl" gives a path ending in
        // "/i/teamlogos/nfl/500/gb.png".
        for (const League &league : kLeagues)
            for (const Club &club : league.clubs)
                r.emplace_back(std::string(club.slug), "https://" + std::string(kSportsLogoHost) +
                                                           "/i/teamlogos/" + std::string(league.code) +
                                                           "/500/" + std::string(club.abbreviation) + ".png");
        // The position counts from zero, so this takes the 96th lineup entry; inserting or
        // removing an entry before it would attach the artwork to another channel.
        r.emplace_back(xm_slug(sxm_lineup()[kTalkChannelPosition]), std::string(kTalkChannelArtworkUrl));
        // Pairs sort by slug first, the order the binary search relies on. Should two rows share a
        // slug, the smaller address comes first and is the one found.
        std::sort(r.begin(), r.end());
        return r;
    }();
    return rows;
}

// Same characters, ignoring case the way a single-character case mapping sees it.
bool same_name(std::string_view a, std::string_view b) {
    // Each text has its own byte position, because characters that match ignoring case can differ
    // in encoded length.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = text::decode(a, i);
        const char32_t y = text::decode(b, j);
        if (x == y) continue;
        const char32_t ux = text::upper_single(x), uy = text::upper_single(y);
        if (ux == uy) continue;
        // Comparing upper case alone misses some pairs. The Kelvin sign is its own upper case and
        // so differs from "K", yet both have the lower case "k".
        if (text::lower_single(ux) == text::lower_single(uy)) continue;
        return false;
    }
    // Both texts must be used up, so a name that is merely the start of the other does not match;
    // two empty names do.
    return i == a.size() && j == b.size();
}

} // namespace

// The view returned points into the static rows, so callers may keep it without copying while the
// program runs. An unknown slug gives nullopt.
std::optional<std::string_view> logo_for(std::string_view slug) {
    const LogoRows &rows = sports_logos();
    const auto it = std::lower_bound(rows.begin(), rows.end(), slug,
                                     [](const auto &row, std::string_view key) { return row.first < key; });
    // The search yields the first row not less than the slug, which may be a different slug or the
    // end, so equality still has to be tested.
    if (it == rows.end() || it->first != slug) return std::nullopt;
    return std::string_view(it->second);
}

std::span<const std::string_view> prefer_provider_slugs() {
    return kPreferProvider;
}

bool prefer_iptv(std::string_view slug) {
    // Binary search needs the list in byte order, where digits precede letters: "y2kountry" must
    // stay ahead of "yachtrockradio". An entry out of place could be missed.
    return std::binary_search(kPreferProvider.begin(), kPreferProvider.end(), slug);
}

std::string best_logo_url(std::string_view name, std::string_view slug, std::string_view logo,
                          const std::optional<std::string> &show_name,
                          const std::optional<std::string> &show_image) {
    // Tested first, so a table row wins over both the provider's logo and any show artwork.
    if (const auto club = logo_for(slug)) return std::string(*club);
    // Returning here keeps show artwork from replacing the logo of a listed channel.
    if (prefer_iptv(slug)) return std::string(logo);
    // Show artwork needs a non-empty image and a non-empty show name that differs from the channel
    // name beyond letter case. A show called "THE PULSE" on "The Pulse" therefore leaves the logo
    // in place.
    if (show_name && !show_name->empty() && !same_name(*show_name, name) && show_image &&
        !show_image->empty())
        return *show_image;
    return std::string(logo);
}

} // namespace marlune
