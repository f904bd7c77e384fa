#include "marlune-core/sxm_tables.h"

#include "marlune-core/channel_naming.h"

#include <algorithm>
#include <array>
#include <utility>

namespace marlune {

namespace {

constexpr std::array<std::string_view, 441> kLineup = {
    "SiriusXM Hits 1",
    "Unwell Music",
    "The Pulse",
    "PopRocks",
    "70s on 7",
    "80s on 8",
    "90s on 9",
    "Pop2K",
    "The 10s Spot",
    "The Kelly Clarkson Connection",
    "Pitbull's Globalization",
    "Life with John Mayer",
    "The Blend",
    "The Coffee House",
    "The Beatles Channel",
    "Bob Marley's Tuff Gong",
    "E Street Radio",
    "Underground Garage",
    "Pearl Jam Radio",
    "Grateful Dead",
    "Radio Margaritaville",
    "Classic Rewind",
    "Classic Vinyl",
    "The Bridge",
    "The Spectrum",
    "Phish Radio",
    "Dave Matthews Band Radio",
    "Tom Petty Radio",
    "U2 X-Radio",
    "1st Wave",
    "Lithium",
    "SiriusXMU",
    "Alt Nation",
    "Octane",
    "Ozzy's Boneyard",
    "Hair Nation",
    "Liquid Metal",
    "SiriusXM Turbo",
    "Maximum Metallica",
    "Rock The Bells Radio",
    "Hip-Hop Nation",
    "Shade 45",
    "The Heat",
    "Heart & Soul",
    "The Flow",
    "Flex2K",
    "SiriusXM FLY",
    "The Groove",
    "BPM",
    "Diplo's Revolution",
    "Studio 54 Radio",
    "SiriusXM Chill",
    "The Highway",
    "Y2Kountry",
    "Prime Country",
    "No Shoes Radio",
    "Carrie's Country",
    "Willie's Roadhouse",
    "Outlaw Country",
    "Chris Stapleton Radio",
    "Kirk Franklin's Praise",
    "Watercolors",
    "Real Jazz",
    "Spa",
    "On Broadway",
    "Siriusly Sinatra",
    "Holiday Traditions",
    "50s Gold",
    "60s Gold",
    "Smokey's HolidaySoulTown",
    "BB King's Bluesville",
    "Elvis Radio",
    "Bluegrass Junction",
    "Symphony Hall",
    "ESPN Radio",
    "ESPN Xtra",
    "Mad Dog Sports Radio",
    "FOX Sports on SiriusXM",
    "College Sports Radio",
    "NBC Sports Radio",
    "SiriusXM NBA Radio",
    "Fantasy Sports Radio",
    "SiriusXM NFL Radio",
    "MLB Network Radio",
    "SiriusXM NASCAR Radio",
    "NHL Network Radio",
    "SiriusXM PGA TOUR Radio",
    "Netflix Is A Joke Radio",
    "Comedy Greats",
    "Comedy Central Radio",
    "Kevin Hart's LOL Radio",
    "Comedy Roundup",
    "Pure Comedy",
    "Raw Comedy",
    "Howard 100",
    "Howard 101",
    "Radio Andy",
    "Faction Talk",
    "Conan O'Brien Radio",
    "Hallmark Radio",
    "Dateline 24/7",
    "TODAY Show Radio",
    "Stars",
    "Doctor Radio",
    "The Megyn Kelly Channel",
    "CNBC",
    "FOX Business",
    "FOX News Channel",
    "FOX News Headlines 24/7",
    "CNN",
    "MS NOW",
    "PRX Remix",
    "BBC World Service",
    "Bloomberg Radio",
    "NPR Now",
    "Triumph",
    "POTUS Politics",
    "SiriusXM Patriot",
    "SiriusXM Urban View",
    "SiriusXM Progress",
    "Joel Osteen Radio",
    "The Catholic Channel",
    "EWTN Radio",
    "Family Talk",
    "Business Radio",
    "Disney Hits",
    "Kids Place",
    "KIDZ BOP Radio",
    "Moonbug Radio",
    "Holy Culture Radio",
    "HUR Voices",
    "HBCU",
    "BYUradio",
    "Korea Today",
    "SLAM Radio",
    "Road Dog Trucking",
    "RURAL Radio",
    "Radio Classics",
    "Escape",
    "Bill Gaither's enLighten",
    "Hits Uno",
    "Caliente",
    "Águila",
    "En Vivo",
    "Latin Vault",
    "Pro Wrestling Nation24/7",
    "SiriusXM FC",
    "VSiN",
    "Attitude Franco",
    "Mixtape: North",
    "The Indigiverse",
    "Racines Musicales",
    "Canada Talks",
    "SiriusXM Comedy Club",
    "CBC Radio One",
    "ICI Première",
    "Top of the Country Radio",
    "SiriusXM Scoreboard",
    "The Verge",
    "Influence Franco",
    "SiriusXM INDYCAR Nation",
    "Smokey's Soul Town",
    "The Message",
    "40s Junction",
    "Road Trip Radio",
    "Andy Cohen's Kiki Lounge",
    "Mosaic",
    "Deep Tracks",
    "Jam On 309",
    "Yacht Rock Radio",
    "Bon Jovi Radio",
    "Alt2K",
    "FACTION PUNK",
    "Red Hot Chili Peppers",
    "SiriusXM Silk 330",
    "Shaggy Boombastic Radio",
    "Radio Monaco",
    "Utopia",
    "Bakersfield Beat",
    "Red White & Booze",
    "North Americana",
    "Grown Folk JAMZ",
    "ESPN Podcasts",
    "SiriusXM ACC Radio",
    "SiriusXM Big Ten Radio",
    "SiriusXM SEC Radio",
    "Infinity Sports Network",
    "C-SPAN Radio",
    "The Billy Graham Channel",
    "Limited Edition 1",
    "Billboard 2025 #1s",
    "Limited Edition 3",
    "Limited Edition 4",
    "Limited Edition 5",
    "Limited Edition 6",
    "Limited Edition 7",
    "Limited Edition 8",
    "Limited Edition 9",
    "Limited Edition 10",
    "Limited Edition 11",
    "Limited Edition 12",
    "Pop Top 500",
    "80s on 8 Top 500",
    "90s on 9 Top 500",
    "Classic Rock Top 1000",
    "Hip-Hop Chronicles",
    "Country Top 1000",
    "Billboard Top 500",
    "Mannheim Steamroller",
    "Trans-SiberianOrchRadio",
    "Holiday Pops",
    "Navidad",
    "Radio Hanukkah",
    "Holidays with AnneMurray",
    "Noël Incontournable",
    "Disney Jr. Radio",
    "Pandora Now",
    "SoulCycle Radio",
    "SiriusXM K-Pop",
    "SiriusXM Love",
    "SiriusXO",
    "The Loft",
    "Petty's Buried Treasure",
    "Marky Ramone's Punk Rock",
    "RockBar",
    "Classic Rock Party",
    "Sway's Universe",
    "Stevie's Coolest Songs",
    "RTB - Mixdown",
    "SoundCloud Radio",
    "Steve Aoki's Remix Radio",
    "A State of Armin",
    "One World Radio",
    "Savior Sunday Daily",
    "Outsiders Radio",
    "The Village",
    "Met Opera Radio",
    "SiriusXM Pops",
    "Poplandia",
    "The Tragically Hip Radio",
    "Iceberg",
    "Les Tubes Franco",
    "Chucho's Cuba & Beyond",
    "Celia Cruz AZÚCAR!",
    "Caricia",
    "Viva",
    "Latidos",
    "Flow Nación",
    "Luna",
    "Rumbón",
    "La Kueva",
    "She's So Funny",
    "Comedy Classics",
    "SiriusXM App Originals",
    "Unwell On Air",
    "SmartLess Radio",
    "Crime Junkie Radio",
    "The Jeff Lewis Channel",
    "Entertainment Now",
    "Freakonomics Radio",
    "Ramsey Network",
    "Law&Crime",
    "SiriusXM Dhamaka",
    "NBC News NOW",
    "The Weather Channel",
    "Arizona Cardinals",
    "Atlanta Falcons",
    "Baltimore Ravens",
    "Buffalo Bills",
    "Carolina Panthers",
    "Chicago Bears",
    "Cincinnati Bengals",
    "Cleveland Browns",
    "Dallas Cowboys",
    "Denver Broncos",
    "Detroit Lions",
    "Green Bay Packers",
    "Houston Texans",
    "Indianapolis Colts",
    "Jacksonville Jaguars",
    "Kansas City Chiefs",
    "Las Vegas Raiders",
    "Los Angeles Chargers",
    "Los Angeles Rams",
    "Miami Dolphins",
    "Minnesota Vikings",
    "New England Patriots",
    "New Orleans Saints",
    "New York Giants",
    "New York Jets",
    "Philadelphia Eagles",
    "Pittsburgh Steelers",
    "San Francisco 49ers",
    "Seattle Seahawks",
    "Tampa Bay Buccaneers",
    "Tennessee Titans",
    "Washington Commanders",
    "NFL en Español 832",
    "Arizona Diamondbacks",
    "Athletics",
    "Atlanta Braves",
    "Baltimore Orioles",
    "Boston Red Sox",
    "Chicago Cubs",
    "Chicago White Sox",
    "Cincinnati Reds",
    "Cleveland Guardians",
    "Colorado Rockies",
    "Detroit Tigers",
    "Houston Astros",
    "Kansas City Royals",
    "Los Angeles Angels",
    "Los Angeles Dodgers",
    "Miami Marlins",
    "Milwaukee Brewers",
    "Minnesota Twins",
    "New York Mets",
    "New York Yankees",
    "Philadelphia Phillies",
    "Pittsburgh Pirates",
    "San Diego Padres",
    "San Francisco Giants",
    "Seattle Mariners",
    "St. Louis Cardinals",
    "Tampa Bay Rays",
    "Texas Rangers",
    "Toronto Blue Jays",
    "Washington Nationals",
    "MLB en Español 870",
    "MLB en Español 871",
    "Atlanta Hawks",
    "Boston Celtics",
    "Brooklyn Nets",
    "Charlotte Hornets",
    "Chicago Bulls",
    "Cleveland Cavaliers",
    "Dallas Mavericks",
    "Denver Nuggets",
    "Detroit Pistons",
    "Golden State Warriors",
    "Houston Rockets",
    "Indiana Pacers",
    "Los Angeles Clippers",
    "Los Angeles Lakers",
    "Memphis Grizzlies",
    "Miami Heat",
    "Milwaukee Bucks",
    "Minnesota Timberwolves",
    "New Orleans Pelicans",
    "New York Knicks",
    "Oklahoma City Thunder",
    "Orlando Magic",
    "Philadelphia 76ers",
    "Phoenix Suns",
    "Portland Trail Blazers",
    "Sacramento Kings",
    "San Antonio Spurs",
    "Toronto Raptors",
    "Utah Jazz",
    "Washington Wizards",
    "Anaheim Ducks",
    "Boston Bruins",
    "Buffalo Sabres",
    "Calgary Flames",
    "Carolina Hurricanes",
    "Chicago Blackhawks",
    "Colorado Avalanche",
    "Columbus Blue Jackets",
    "Dallas Stars",
    "Detroit Red Wings",
    "Edmonton Oilers",
    "Florida Panthers",
    "Los Angeles Kings",
    "Minnesota Wild",
    "Montreal Canadiens",
    "Nashville Predators",
    "New Jersey Devils",
    "New York Islanders",
    "New York Rangers",
    "Ottawa Senators",
    "Philadelphia Flyers",
    "Pittsburgh Penguins",
    "San Jose Sharks",
    "Seattle Kraken",
    "St. Louis Blues",
    "Tampa Bay Lightning",
    "Toronto Maple Leafs",
    "Utah Mammoth",
    "Vancouver Canucks",
    "Vegas Golden Knights",
    "Washington Capitals",
    "Winnipeg Jets",
    "Big 12 952",
    "Big 12 953",
    "Big 12 954",
    "ACC 955",
    "ACC 956",
    "Big Ten 957",
    "Big Ten 958",
    "Big Ten 959",
    "SEC 960",
    "SEC 961",
    "SEC 962",
    "Sports 963",
    "Sports 964",
    "Sports 965",
    "Sports 966",
    "Sports 967",
    "Sports 968",
    "Sports 969",
    "Sports 970",
    "Sports 971",
    "Sports 972",
    "Sports 973",
    "Sports 974",
    "Sports 975",
    "Sports 976",
    "Sports 977",
    "Sports 978",
    "Sports 979",
    "Sports 980",
    "Sports 981",
    "Sports 982",
    "Sports 983",
    "Sports 984",
    "Sports 985",
    "Sports 986",
    "Sports 987",
    "Sports 988",
    "Sports 989",
    "Sports 990",
    "Sports 991",
    "Sports 992",
    "Sports 993",
    "Sports 994",
    "Sports 995",
    "Sports 996",
    "Sports 997",
    "Sports 998",
    "Sports 999",
    "Soccer en Español",
};

constexpr std::array<std::string_view, 15> kGenreOrder = {
    "Pop",       "Rock",  "Hip-Hop", "Dance",  "Country",     "Decades", "Jazz & Classical", "Oldies & Soul",
    "Christian", "Latin", "Sports",  "Comedy", "News & Talk", "Kids",    "Holiday",
};

// Inclusive ranges of lineup positions.
struct Positions {
    std::uint16_t first;
    std::uint16_t last;
};

struct GenreRanges {
    std::string_view genre;
    std::span<const Positions> positions;
};

constexpr Positions kPop[] = {{0, 13},    {190, 190}, {201, 201}, {207, 207}, {216, 216},
                              {218, 220}, {226, 226}, {229, 229}, {238, 238}};
constexpr Positions kRock[] = {{14, 38},   {164, 164}, {167, 173}, {204, 204},
                               {221, 225}, {227, 227}, {234, 234}, {239, 240}};
constexpr Positions kHipHop[] = {{39, 47}, {174, 175}, {181, 181}, {205, 205}, {228, 228}};
constexpr Positions kDance[] = {{48, 51}, {176, 177}, {230, 232}};
constexpr Positions kCountry[] = {{52, 59}, {156, 156}, {178, 180}, {206, 206}};
constexpr Positions kDecades[] = {{4, 8}, {67, 68}, {163, 163}, {202, 203}};
constexpr Positions kJazzClassical[] = {{61, 65}, {73, 73}, {236, 237}};
constexpr Positions kOldiesSoul[] = {{69, 72}, {161, 162}};
constexpr Positions kChristian[] = {{60, 60}, {120, 123}, {129, 129}, {139, 139}, {188, 188}, {233, 233}};
constexpr Positions kLatin[] = {{140, 144}, {211, 211}, {242, 250}, {297, 297}, {328, 329}, {440, 440}};
constexpr Positions kSports[] = {{74, 86},   {145, 147}, {157, 157}, {160, 160},
                                 {182, 186}, {265, 296}, {298, 327}, {330, 439}};
constexpr Positions kComedy[] = {{87, 93}, {153, 153}, {251, 252}};
constexpr Positions kNewsTalk[] = {{94, 119}, {124, 124}, {187, 187}, {253, 264}};
constexpr Positions kKids[] = {{125, 128}, {215, 215}};
constexpr Positions kHoliday[] = {{66, 66}, {69, 69}, {208, 210}, {212, 214}};

// In genre order, so a position's genres come out in that order too.
constexpr std::array<GenreRanges, 15> kGenreRanges = {{
    {"Pop", kPop},
    {"Rock", kRock},
    {"Hip-Hop", kHipHop},
    {"Dance", kDance},
    {"Country", kCountry},
    {"Decades", kDecades},
    {"Jazz & Classical", kJazzClassical},
    {"Oldies & Soul", kOldiesSoul},
    {"Christian", kChristian},
    {"Latin", kLatin},
    {"Sports", kSports},
    {"Comedy", kComedy},
    {"News & Talk", kNewsTalk},
    {"Kids", kKids},
    {"Holiday", kHoliday},
}};

struct SlugTables {
    std::vector<std::pair<std::string, std::uint32_t>> ranks;                  // sorted by slug
    std::vector<std::pair<std::string, std::vector<std::string_view>>> genres; // sorted by slug
};

// Slugs come from the same rule that callers use, so the tables can never drift from it.
const SlugTables &slug_tables() {
    static const SlugTables tables = [] {
        SlugTables t;
        std::vector<std::vector<std::string_view>> by_position(kLineup.size());
        for (const GenreRanges &g : kGenreRanges)
            for (const Positions &p : g.positions)
                for (std::size_t i = p.first; i <= p.last; ++i)
                    by_position[i].push_back(g.genre);
        t.ranks.reserve(kLineup.size());
        for (std::size_t i = 0; i < kLineup.size(); ++i) {
            std::string slug = xm_slug(kLineup[i]);
            if (!by_position[i].empty()) t.genres.emplace_back(slug, std::move(by_position[i]));
            t.ranks.emplace_back(std::move(slug), static_cast<std::uint32_t>(i));
        }
        std::sort(t.ranks.begin(), t.ranks.end());
        std::sort(t.genres.begin(), t.genres.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        return t;
    }();
    return tables;
}

template <typename Row> const Row *find_slug(const std::vector<Row> &rows, std::string_view slug) {
    const auto it = std::lower_bound(rows.begin(), rows.end(), slug,
                                     [](const Row &row, std::string_view key) { return row.first < key; });
    return it != rows.end() && it->first == slug ? &*it : nullptr;
}

} // namespace

std::span<const std::string_view> sxm_lineup() {
    return kLineup;
}
std::span<const std::string_view> sxm_genre_order() {
    return kGenreOrder;
}

std::optional<std::uint32_t> sxm_channel_rank(std::string_view slug) {
    const auto *row = find_slug(slug_tables().ranks, slug);
    if (!row) return std::nullopt;
    return row->second;
}

std::span<const std::string_view> sxm_genres(std::string_view slug) {
    const auto *row = find_slug(slug_tables().genres, slug);
    if (!row) return {};
    return row->second;
}

std::vector<std::size_t> sxm_canonical_order(const std::vector<std::string> &names) {
    constexpr std::uint32_t kUnranked = 4294967295u;
    std::vector<std::pair<std::uint32_t, std::size_t>> keyed;
    keyed.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        keyed.emplace_back(sxm_channel_rank(xm_slug(names[i])).value_or(kUnranked), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto &k : keyed)
        order.push_back(k.second);
    return order;
}

} // namespace marlune
