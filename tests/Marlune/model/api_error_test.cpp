#include "Marlune/model/APIError.h"
#include "Marlune/model/ServiceAuth.h"
#include "Marlune/platform/HttpClient.h"

#include "FakeCore.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace marlune::app;

namespace {
using marlune::test::s;
} // namespace

TEST(APIError, DescriptionsAndUserTexts) {
    const struct {
        APIError error;
        const char *description, *user;
    } cases[] = {
        {APIError::httpError(403, s("denied")), "Server returned HTTP 403. Response: denied",
         "Your provider rejected the login.\nCheck your credentials in Settings."},
        {APIError::httpError(401, {}), "Server returned HTTP 401.",
         "Your provider rejected the login.\nCheck your credentials in Settings."},
        {APIError::httpError(402, s("pay")), "Server returned HTTP 402. Response: pay",
         "Your provider returned an error (HTTP 402).\nPlease try again in a moment."},
        {APIError::httpError(500, {}), "Server returned HTTP 500.",
         "Your provider returned an error (HTTP 500).\nPlease try again in a moment."},
        {APIError::decodingError(s("bad key")), "Unexpected server response: bad key",
         "Couldn't load channels right now.\nPlease try again in a moment."},
        {APIError::networkError(s("offline")), "offline",
         "Couldn't load channels right now.\nPlease try again in a moment."},
        {APIError::noCategories(s("SXM"), {s("News"), s("Sports")}),
         "No SXM categories found. Available: News, Sports",
         "These channels are temporarily unavailable.\nYour provider may be having issues - please try again "
         "in a moment."},
        {APIError::noCategories(s("MC"), {}), "No MC categories found. Available: ",
         "These channels are temporarily unavailable.\nYour provider may be having issues - please try again "
         "in a moment."},
        {APIError::invalidURL(), "Invalid server URL.",
         "That server URL looks invalid.\nCheck it in Settings."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.errorDescription(), s(c.description));
        EXPECT_EQ(c.error.userMessage(), s(c.user));
        EXPECT_EQ(APIError::userMessage(static_cast<const std::exception &>(c.error)), s(c.user));
        EXPECT_STREQ(c.error.what(), c.description);
    }
}

TEST(APIError, UserTextOfOtherFailures) {
    const QString unreachable = s("Can't reach your provider.\nCheck your connection and try again.");
    const QString generic = s("Couldn't load channels right now.\nPlease try again in a moment.");
    HttpError transport;
    transport.networkError = QNetworkReply::HostNotFoundError;
    EXPECT_EQ(APIError::userMessage(transport), unreachable);
    EXPECT_EQ(APIError::userMessage(HttpError::cancelled()), unreachable); // a cancelled URL request
    HttpError elsewhere;
    elsewhere.otherServerRedirect = true;
    EXPECT_EQ(APIError::userMessage(elsewhere),
              s("The server redirected to another server.\nYour login was not sent; check the server address."));
    HttpError tooLarge;
    tooLarge.tooLarge = true;
    EXPECT_EQ(APIError::userMessage(tooLarge),
              s("The server's answer is too large to load.\nCheck the server address."));
    HttpError status;
    status.kind = HttpError::Kind::HttpStatus;
    status.status = 403;
    EXPECT_EQ(APIError::userMessage(status),
              s("Your provider rejected the login.\nCheck your credentials in Settings."));
    EXPECT_EQ(APIError::userMessage(std::runtime_error("json")), generic);
    EXPECT_EQ(APIError::userMessage(std::make_exception_ptr(DecodingError("x"))), generic);
    EXPECT_EQ(APIError::userMessage(std::make_exception_ptr(APIError::invalidURL())),
              s("That server URL looks invalid.\nCheck it in Settings."));
}

TEST(APIError, InsideTheSettingsTextsSayWhatIsWrongWithoutSendingTheUserThere) {
    using Reason = APIError::InvalidURL::Reason;
    using Place = APIError::Place;
    const struct {
        APIError error;
        const char *window, *settings;
    } cases[] = {
        {APIError::invalidURL(Reason::noScheme),
         "That server URL does not begin with http:// or https://.\nCheck it in Settings.",
         "That address does not begin with http:// or https://."},
        {APIError::invalidURL(Reason::unsupportedScheme),
         "That server URL must begin with http:// or https://.\nCheck it in Settings.",
         "That address must begin with http:// or https://."},
        {APIError::invalidURL(Reason::noHost), "That server URL has no server name.\nCheck it in Settings.",
         "That address has no server name."},
        {APIError::invalidURL(), "That server URL looks invalid.\nCheck it in Settings.",
         "That address looks invalid."},
        {APIError::httpError(401, {}),
         "Your provider rejected the login.\nCheck your credentials in Settings.",
         "Your provider rejected the login.\nCheck the username and password."},
        // Only a playlist's own 404 says it is missing; the provider API's keeps its text.
        {APIError::playlistHttpError(404, s("<h1>gone</h1>")),
         "No playlist was found at that address (HTTP 404).\nCheck the playlist URL in Settings.",
         "No playlist was found at that address (HTTP 404).\nCheck the playlist URL."},
        {APIError::playlistHttpError(410, {}),
         "No playlist was found at that address (HTTP 410).\nCheck the playlist URL in Settings.",
         "No playlist was found at that address (HTTP 410).\nCheck the playlist URL."},
        {APIError::httpError(404, {}),
         "Your provider returned an error (HTTP 404).\nPlease try again in a moment.",
         "Your provider returned an error (HTTP 404).\nPlease try again in a moment."},
        {APIError::playlistHttpError(500, {}),
         "Your provider returned an error (HTTP 500).\nPlease try again in a moment.",
         "Your provider returned an error (HTTP 500).\nPlease try again in a moment."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error.errorDescription().toStdString());
        EXPECT_EQ(c.error.userMessage(), s(c.window));
        EXPECT_EQ(c.error.userMessage(Place::window), s(c.window));
        EXPECT_EQ(c.error.userMessage(Place::settings), s(c.settings));
    }
    EXPECT_EQ(APIError::playlistHttpError(404, s("x")).errorDescription(),
              s("Server returned HTTP 404. Response: x"));
    EXPECT_EQ(APIError::noAnswerMessage(std::chrono::seconds(30)),
              s("The server did not answer within 30 seconds.\nCheck your connection and try again."));
}

TEST(APIError, AddressProblemsOfTypedAddresses) {
    using Reason = APIError::InvalidURL::Reason;
    const std::optional<Reason> none;
    const struct {
        const char *address;
        bool allowFile;
        std::optional<Reason> problem;
    } cases[] = {
        {"http://127.0.0.1:8080/list.m3u", false, none},
        {" HTTPS://tv.example.com ", false, none},
        {"http://example.com/a list.m3u", false, none}, // read tolerantly, as every outside address
        {"http://exa mple.com/list.m3u", false, Reason::unknown},
        {"127.0.0.1:8080/list.m3u", true, Reason::noScheme},
        {"localhost:8080/list.m3u", true, Reason::noScheme}, // "localhost:" reads like a scheme
        {"tv.example.com", false, Reason::noScheme},
        {"://tv.example.com", false, Reason::noScheme},
        {"", false, Reason::noScheme},
        {"ftp://files.example.com/list.m3u", true, Reason::unsupportedScheme},
        {"rtsp://cam.example.com/live", false, Reason::unsupportedScheme},
        {"file:///home/me/list.m3u", false, Reason::unsupportedScheme},
        {"file:///home/me/list.m3u", true, none},
        {"http://", false, Reason::noHost},
        {"http:///list.m3u", false, Reason::noHost},
        {"https://:8080/x", false, Reason::noHost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(APIError::addressProblem(s(c.address), c.allowFile), c.problem);
    }
}

TEST(RedactURL, FallsBackToAPlaceholderWhenTheCoreFails) {
    marlune::test::FakeCore core([](const std::string &, const std::string &) {
        return marlune::test::FakeAnswer{false, -32063, "broken"};
    });
    EXPECT_EQ(redactURL(s("http://user:pass@host/x")), s("<redacted-url>"));
}

TEST(RedactURL, AsksTheCore) {
    std::string params;
    marlune::test::FakeCore core([&](const std::string &method, const std::string &p) {
        params = p;
        return marlune::test::FakeAnswer{false, 0, method == "redact.url" ? R"("http://host/x")" : "0"};
    });
    EXPECT_EQ(redactURL(s("http://user:pass@host/x")), s("http://host/x"));
    EXPECT_EQ(params, R"({"url":"http://user:pass@host/x"})");
}

TEST(AuthorizeAPIRequest, SetsExactlyOneKeyHeaderAndTouchesNothingElse) {
    QProcessEnvironment env;
    env.insert(s("MARLUNE_SERVICE_API_KEY"), s("0123abcd"));
    const RuntimeConfig config(s("/nonexistent/marlune.conf"), env);
    HttpRequest request(QUrl(s("https://api.test/mc/identify")));
    request.method = "POST";
    request.body = "{}";
    request.timeout = std::chrono::seconds(7);
    request.headers = {{"Content-Type", "application/json"}, {"x-api-key", "stale"}, {"X-API-Key", "older"}};
    authorizeAPIRequest(request, config);
    int keys = 0;
    for (const auto &[name, value] : request.headers)
        if (name.compare("X-API-Key", Qt::CaseInsensitive) == 0) ++keys;
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(request.header("X-API-Key"), "0123abcd");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "{}");
    EXPECT_EQ(request.timeout, std::chrono::seconds(7));
}

// Uses the real core's URL redaction.
TEST(RedactURL, RealCoreDropsTheCredentials) {
    const QString redacted =
        redactURL(s("http://user:hunter2@tv.example.test:8080/get.php?username=user&password=hunter2"));
    EXPECT_NE(redacted, s("<redacted-url>"));
    EXPECT_FALSE(redacted.contains(s("hunter2"))) << redacted.toStdString();
}
