// Radio-directory stations mapped to channels through "radio.mapStations".
#include "method_table.h"

#include <gtest/gtest.h>

using namespace marlune::testing;

namespace {

Case map(const std::string &body, const std::string &options, std::int32_t code, const std::string &answer) {
    return {"radio.mapStations", R"({"body":)" + json_text(body) + options + "}", code, answer};
}

std::string channel(const std::string &cat, const std::string &id, const std::string &logo,
                    const std::string &name, const std::string &url) {
    return R"({"catName":)" + json_text(cat) + R"(,"id":)" + json_text(id) + R"(,"logo":)" + json_text(logo) +
           R"(,"name":)" + json_text(name) + R"(,"url":)" + json_text(url) + "}";
}

std::string radio_body_error(const std::string &detail) {
    return invalid_params("radio stations body is not the expected shape: " + detail);
}

const std::string kOne = channel("USA - pop \u00b7 rock", "rb-9617a958-0601-11e8-ae97-52543be04c81",
                                 "http://one.example/icon.png", "Radio One", "http://one.example/stream.mp3");
const std::string kCarols =
    channel("Germany - CHRISTMAS \u00b7 pop", "rb-u2", "", "Carols", "http://carols.example/");
const std::string kOnlyUrl = channel("Japan", "rb-u3", "", "Only url", "http://three.example/");
const std::string kNoUrls = channel("news", "rb-u4", "", "No urls", "");
const std::string kXmas = channel(" United States - xmas", "rb-u5", "", "Xmas", "http://xmas.example/");
const std::string kBest =
    channel("South Korea - best christmas songs", "rb-u6", "", "Best", "http://best.example/");
const std::string kSeoul = channel("South Korea - k-pop", "rb-u7", "", "Seoul", "http://seoul.example/");

} // namespace

TEST(RadioMethods, StationsFixtureMapsEveryStationWithoutTheDefaultFilter) {
    const std::string body = fixture("radio/stations.json");
    const std::string all = json_array({kOne, kCarols, kOnlyUrl, kNoUrls, kXmas, kBest, kSeoul});
    expect_answers({
        map(body, "", 0, all),
        map(body, R"(,"month":6,"limit":1)", 0, all),
    });
}

TEST(RadioMethods, DefaultFilterHidesChristmasOutsideTheSeasonAndStopsAtTheLimit) {
    const std::string body = fixture("radio/stations.json");
    expect_answers({
        map(body, R"(,"filterDefault":true,"month":6,"limit":2)", 0, json_array({kOne, kOnlyUrl})),
        map(body, R"(,"filterDefault":true,"month":6,"limit":100)", 0,
            json_array({kOne, kOnlyUrl, kNoUrls, kXmas, kSeoul})),
        map(body, R"(,"filterDefault":true,"month":12,"limit":3)", 0, json_array({kOne, kCarols, kOnlyUrl})),
        map(body, R"(,"filterDefault":true,"month":11,"limit":100)", 0,
            json_array({kOne, kCarols, kOnlyUrl, kNoUrls, kXmas, kBest, kSeoul})),
        map(body, R"(,"filterDefault":true,"month":6,"limit":0)", 0, "[]"),
        map(body, R"(,"filterDefault":true,"month":4294967295,"limit":4294967295)", 0,
            json_array({kOne, kOnlyUrl, kNoUrls, kXmas, kSeoul})),
    });
}

TEST(RadioMethods, CategoryJoinsTheShortCountryAndUpToThreeTags) {
    const auto station = [](const std::string &country, const std::string &tags) {
        return R"([{"country":)" + json_text(country) + R"(,"tags":)" + json_text(tags) + "}]";
    };
    const auto cat = [](const std::string &c) { return json_array({channel(c, "rb-", "", "", "")}); };
    expect_answers({
        map(station("Japan", ""), "", 0, cat("Japan")),
        map(station("", "news"), "", 0, cat("news")),
        map(station("Japan", "news"), "", 0, cat("Japan - news")),
        map(station("", " , ,"), "", 0, cat("")),
        map(station("united states", "a,b,c,d"), "", 0, cat("USA - a \u00b7 b \u00b7 c")),
        map(station("THE UNITED KINGDOM OF GREAT BRITAIN AND NORTHERN IRELAND", "\u00a0x\u3000"), "", 0,
            cat("UK - x")),
        map(station("Russian Federation ", ""), "", 0, cat("Russian Federation ")),
        map(station("Lao People's Democratic Republic", ""), "", 0, cat("Laos")),
    });
}

TEST(RadioMethods, RepeatedMembersAreFoundInStationsOfEverySize) {
    // Directory stations carry dozens of members the mapping does not use.
    const auto station = [](int members, const std::string &last) {
        std::string s = R"([{"name":"n")";
        for (int i = 0; i < members; ++i)
            s += ",\"extra" + std::to_string(i) + "\":" + std::to_string(i);
        return s + "," + last + "}]";
    };
    const std::string mapped = json_array({channel("", "rb-", "", "n", "")});
    expect_answers({
        map(station(40, R"("":1)"), "", 0, mapped),
        map(station(40, R"("extra7":1)"), "", -32001, radio_body_error("duplicate field `extra7`")),
        map(station(80, R"("other":1)"), "", 0, mapped),
        map(station(80, R"("extra79":1)"), "", -32001, radio_body_error("duplicate field `extra79`")),
        map(R"([{"":1,"":2}])", "", -32001, radio_body_error("duplicate field ``")),
    });
}

TEST(RadioMethods, BlankBodiesAreEmptyAndOthersAreReadStrictly) {
    expect_answers({
        map("", R"(,"month":-0)", 0, "[]"),
        map(" \n\u2003", R"(,"filterDefault":true)", 0, "[]"),
        map("[]", "", 0, "[]"),
        map(" [] ", "", 0, "[]"),
        map(R"([{"url_resolved":null}])", "", 0, json_array({channel("", "rb-", "", "", "")})),
        map(R"([{"url_resolved":"","url":""}])", "", 0, json_array({channel("", "rb-", "", "", "")})),
        map("{}", "", -32001, radio_body_error("invalid type: map, expected a sequence")),
        map(R"([{"name":null}])", "", -32001, radio_body_error("invalid type: null, expected a string")),
        map(R"([{"tags":["a"]}])", "", -32001, radio_body_error("invalid type: sequence, expected a string")),
        map(R"([{"name":"a","name":"b"}])", "", -32001, radio_body_error("duplicate field `name`")),
        map("[1]", "", -32001, radio_body_error("invalid type: integer `1`, expected struct RadioStation")),
        map("[", "", -32001, radio_body_error("EOF while parsing a value at line 1 column 1")),
        {"radio.mapStations", R"({"month":3.0})", -32001,
         shape_error("invalid type: floating point `3.0`, expected u32")},
        {"radio.mapStations", R"({"month":-1})", -32001,
         shape_error("invalid value: integer `-1`, expected u32")},
        {"radio.mapStations", R"({"limit":4294967296})", -32001,
         shape_error("invalid value: integer `4294967296`, expected u32")},
    });
}
