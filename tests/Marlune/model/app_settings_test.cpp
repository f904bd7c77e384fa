#include "Marlune/model/AppSettings.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace marlune::app;

namespace {

std::optional<AppSettings> read(const char *text) {
    return decode<AppSettings>(QByteArray(text));
}
using marlune::test::s;

} // namespace

TEST(AppSettings, EmptyObjectGivesTheDefaults) {
    const auto settings = read("{}");
    ASSERT_TRUE(settings);
    AppSettings expected{QString(), QString(), QString()};
    expected.appThemeV3 = s("light");
    EXPECT_EQ(*settings, expected);
    EXPECT_TRUE(settings->marluneStripTrackNumbers);
    EXPECT_TRUE(settings->marluneSimplifyGenres);
    EXPECT_EQ(settings->primarySourceType, SourceType::xtreamCodes);
}

TEST(AppSettings, ThemeMigration) {
    const struct {
        const char *json, *theme;
    } cases[] = {
        {R"({"appTheme":"paper"})", "light"},
        {R"({"appTheme":"paper","appThemeV3":"paper"})", "paper"},
        {R"({"appTheme":"Dark"})", "light"},
        {R"({"appTheme":"default"})", "default"},
        {R"({"appTheme":"system"})", "system"},
        {R"({"appThemeV3":"neon"})", "neon"},
        {R"({"appTheme":null,"appThemeV3":null})", "light"},
    };
    for (const auto &c : cases) {
        const auto settings = read(c.json);
        ASSERT_TRUE(settings) << c.json;
        EXPECT_EQ(settings->appTheme, s(c.theme)) << c.json;
        EXPECT_EQ(settings->appThemeV3, s(c.theme)) << c.json;
    }
}

TEST(AppSettings, NullTakesTheDefaultAndAWrongTypeFailsTheWhole) {
    auto settings = read(R"({"useSecondary":null,"marluneStripTrackNumbers":null,"serverUrl":"http://a"})");
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->useSecondary);
    EXPECT_TRUE(settings->marluneStripTrackNumbers);
    EXPECT_FALSE(read(R"({"marluneStripTrackNumbers":false})")->marluneStripTrackNumbers);
    EXPECT_EQ(read(R"({"primarySourceType":"m3u"})")->primarySourceType, SourceType::m3u);

    for (const char *bad : {R"({"primarySourceType":"xtream"})", R"({"useSecondary":"true"})",
                            R"({"serverUrl":5})", R"({"appTheme":1})", R"({"appThemeV3":false})",
                            R"({"customStations":[{"id":"1","name":"n","url":"u"}]})",
                            R"({"customPlaylists":{}})", R"([])", R"("x")", "not json"})
        EXPECT_FALSE(read(bad)) << bad;
}

TEST(AppSettings, InitEncodesWithoutV3AndRoundTrips) {
    AppSettings made(s("http://p"), s("u"), s("p"));
    const QByteArray text = encode(made);
    const auto json = nlohmann::json::parse(text.toStdString());
    EXPECT_FALSE(json.contains("appThemeV3"));
    EXPECT_EQ(json.size(), 18u);
    EXPECT_EQ(json["primarySourceType"], "xc");
    EXPECT_EQ(json["customPlaylists"], nlohmann::json::array());
    EXPECT_EQ(read(text.constData())->appThemeV3, s("light"));

    const auto full = read(R"({"serverUrl":"s","username":"u","password":"p","primarySourceType":"m3u",
        "secondaryServerUrl":"s2","secondaryUsername":"u2","secondaryPassword":"p2","useSecondary":true,
        "secondarySourceType":"m3u","customPlaylists":[{"id":"cpl-1","name":"P","url":"http://p.m3u"}],
        "customStations":[{"id":"cst-1","name":"S","url":"http://s","logo":"l"}],"autoPlayChannelId":"7",
        "marluneServerUrl":"m","marluneServerUser":"mu","marluneServerPass":"mp","marluneStripTrackNumbers":false,
        "marluneSimplifyGenres":false,"appTheme":"dark","appThemeV3":"paper"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(decode<AppSettings>(encode(*full)), full);
}
