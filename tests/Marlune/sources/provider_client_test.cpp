// playerApiRequest against the fixture provider: URL building, status and decoding failures.
#include "Marlune/sources/ProviderClient.h"

#include "SourcesFixture.h"

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

// Runs requests against the fixture provider to completion, so a test gets either the decoded list
// or the failure at once. login() varies just the path after the server address.
class ProviderClientTest : public SourcesFixture {
protected:
    SourceResult<std::vector<LiveCategory>> categories(const AppSettings &s) {
        return finish(
            playerApiRequest<std::vector<LiveCategory>>(*http, u"get_live_categories"_s, QString(), s));
    }
    AppSettings login(const QString &path = u"/"_s) { return AppSettings(base(path), u"user"_s, u"pass"_s); }
};

TEST_F(ProviderClientTest, SlashesAroundTheServerURLDoNotChangeTheRequest) {
    for (const QString &path : {QString(), u"/"_s, u"///"_s}) {
        const auto reply = categories(login(path));
        ASSERT_TRUE(reply) << path.toStdString();
        EXPECT_EQ(reply->size(), 4u);
    }
    // Slashes in front are checked on the built URL alone, without a request: "//" before the
    // address must give the same URL as the plain login. Slashes inside an address stay, as the
    // last check shows.
    AppSettings leading = login();
    leading.serverUrl = u"//"_s + leading.serverUrl;
    EXPECT_EQ(playerApiURL(u"a"_s, QString(), leading), playerApiURL(u"a"_s, QString(), login()));
    for (const auto &r : requests()) {
        EXPECT_EQ(r.target, u"/player_api.php?username=user&password=pass&action=get_live_categories"_s);
        EXPECT_EQ(r.header("User-Agent"), QString::fromLatin1(provider::kUserAgent));
    }
    EXPECT_EQ(QString::fromLatin1(provider::kUserAgent).size(), 135);
    EXPECT_EQ(trimSlashes(u"//a/b//"_s), u"a/b"_s);
}

// A status other than 200 fails before decoding, so 204 is an error although it has no body. With
// status 200 and an undecodable body, the message is the body's own text where that can be shown,
// as for "object"; otherwise it is the decoder's, which is checked just for not being empty.
TEST_F(ProviderClientTest, FailuresCarryStatusSnippetOrDecoderText) {
    struct Case {
        std::string mode;
        int status; // 0: a decoding error
        QString text;
    } cases[] = {
        {"401", 401, u"Unauthorized"_s},                    // the body trimmed
        {"204", 204, QString()},                            // only 200 passes
        {"object", 0, u"{\"user_info\": {\"auth\": 0}}"_s}, // an object where a list belongs
        {"badutf8", 0, QString()},                          // the cut falls in a character: decoder text
        {"empty", 0, QString()},
    };
    for (const Case &c : cases) {
        configure({{"mode", c.mode}});
        const auto reply = categories(login());
        ASSERT_FALSE(reply) << c.mode;
        const APIError *error = reply.failure().apiError();
        ASSERT_NE(error, nullptr) << c.mode;
        if (c.status) {
            const auto &http = std::get<APIError::HttpStatus>(error->kind());
            EXPECT_EQ(http.status, c.status) << c.mode;
            EXPECT_EQ(http.body, c.text) << c.mode;
        } else {
            const auto &decoding = std::get<APIError::Decoding>(error->kind());
            if (c.text.isEmpty())
                EXPECT_FALSE(decoding.message.isEmpty()) << c.mode; // the decoder's words
            else
                EXPECT_EQ(decoding.message, c.text) << c.mode;
        }
    }
}

TEST_F(ProviderClientTest, LenientProviderMembersAndStreamURLs) {
    // Numbers may arrive as text or with a fraction: "+7" reads as 7 and 12.9 is cut to 12, but "
    // 12" with its leading space reads as 0 and does not fail the list. A null name becomes empty
    // and the number 5 becomes "5", while a null icon stays without a value.
    configure({{"streams",
                {{"1", Doc::array({{{"stream_id", "+7"}, {"name", nullptr}, {"stream_icon", nullptr}},
                                   {{"stream_id", 12.9}, {"name", 5}},
                                   {{"stream_id", " 12"}}})}}}});
    const auto streams = finish(
        playerApiRequest<std::vector<LiveStream>>(*http, u"get_live_streams"_s, u"category_id=1"_s, login()));
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 3u);
    EXPECT_EQ((*streams)[0].stream_id, 7);
    EXPECT_EQ((*streams)[0].name, QString());
    EXPECT_FALSE((*streams)[0].stream_icon.has_value());
    EXPECT_EQ((*streams)[1].stream_id, 12);
    EXPECT_EQ((*streams)[1].name, u"5"_s);
    EXPECT_EQ((*streams)[2].stream_id, 0);
    EXPECT_EQ(requests().back().target,
              u"/player_api.php?username=user&password=pass&action=get_live_streams&category_id=1"_s);

    EXPECT_EQ(providerStreamURL(u"http://h"_s, u"u"_s, u"p"_s, 42), u"http://h/live/u/p/42.m3u8"_s);
    // User name and password are encoded one by one. A raw slash in "a/b" would split it into two
    // path segments and shift the password and id after it.
    EXPECT_EQ(providerStreamURL(u"http://h"_s, u"a/b"_s, u"p w"_s, 1), u"http://h/live/a%2Fb/p%20w/1.m3u8"_s);
}
