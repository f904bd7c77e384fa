/*
 * Runs LogoSession against local fixture servers and checks what it answers, what it leaves on
 * disk and what it refuses. Most tests follow one path: files and routes are laid out, a server is
 * started, a session is opened on a temporary cache directory, and the fetched bodies are compared
 * with png(). The server's request log is the evidence for caching, since a fetch that adds no
 * request was answered from a kept copy. Where a restart matters, the first session ends in its
 * own block before a second one opens the same directory.
 */
#include "Marlune/model/LogoSession.h"
#include "Marlune/model/RemoteImage.h"

#include "FixtureServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QMap>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QTemporaryDir>

using namespace marlune::app;
using marlune::test::FixtureServer;
using marlune::test::runTask;

namespace {

// Encodes a 4 by 4 blue picture in memory. Tests call this again to compare a body with a file
// written earlier, so two calls have to give equal bytes; size, format, colour and encoder
// settings are therefore fixed.
QByteArray png() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    // The buffer writes straight into bytes, so bytes is filled once save has run.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every file the cache wrote, by path.
QMap<QString, QByteArray> cacheFiles(const QString &dir) {
    QMap<QString, QByteArray> files;
    // Subdirectories is needed because QNetworkDiskCache spreads its entries over nested folders.
    // A flat listing would miss them, and the searches for logins would pass without having read
    // anything.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile stored(it.next());
        // A file that cannot be opened is left out and is no failure: one test polls this function
        // while a session may be deleting entries, so a listed file can be gone by now.
        if (stored.open(QIODevice::ReadOnly)) files.insert(it.filePath(), stored.readAll());
    }
    return files;
}

// Gives true when the file opened and took the full length, so an ASSERT_TRUE on it stops a test
// before a server is started on a missing or short picture.
bool writePng(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png()) == png().size();
}

} // namespace

// The reply headers (no-cache, max-age=0 and an Expires date in the past) would make an ordinary
// HTTP cache ask the server again. The session has to ignore them: three fetches, two before the
// restart and one after it, leave the log at one request.
TEST(LogoSession, ACachedCopyIsServedWhateverItsExpiryAlsoAfterARestart) {
    QTemporaryDir root, cache;
    ASSERT_TRUE(writePng(root.filePath(QStringLiteral("logo.png"))));
    const QByteArray routes = R"({
      "/logo.png": {"file": "logo.png", "headers": {"Content-Type": "image/png", "Cache-Control": "no-cache, max-age=0",
                    "Expires": "Thu, 01 Jan 1970 00:00:00 GMT"}},
      "/broken.png": {"status": 500, "body": "down"}
    })";
    FixtureServer server(FixtureServer::recordedServerScript(),
                         FixtureServer::recordedServerArgs(root.path(), routes));
    ASSERT_TRUE(server.start());
    const QUrl url = server.url(QStringLiteral("/logo.png"));
    {
        // The block destroys this session before the next one opens the directory, so the later
        // answer can come only from disk and not from anything held in memory.
        LogoSession session(cache.path());
        const HttpResult first = runTask(session.fetch(url));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->status, 200);
        EXPECT_EQ(first->body, png());
        EXPECT_EQ(runTask(session.fetch(url))->body, png());
        EXPECT_EQ(server.requests().size(), 1);
    }
    LogoSession restarted(cache.path());
    const HttpResult again = runTask(restarted.fetch(url));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(again->body, png());
    EXPECT_EQ(server.requests().size(), 1);

    // An error answer is not kept: it is asked again next time.
    EXPECT_EQ(runTask(restarted.fetch(server.url(QStringLiteral("/broken.png"))))->status, 500);
    EXPECT_EQ(runTask(restarted.fetch(server.url(QStringLiteral("/broken.png"))))->status, 500);
    // One request for the logo and one for each of the two fetches of the broken address: 1 + 2 =
    // 3.
    EXPECT_EQ(server.requests().size(), 3);
}

// The token arrives by two ways, in the query of the request and in the Content-Location header of
// the reply. A disk cache stores the address and the reply headers beside the body, so both have
// to be free of the token before an entry is written.
TEST(LogoSession, TheAccessTokenInTheAddressNeverReachesTheDiskCache) {
    QTemporaryDir root, cache;
    ASSERT_TRUE(writePng(root.filePath(QStringLiteral("logo.png"))));
    const QByteArray routes = R"({
      "/logo.png": {"file": "logo.png", "headers": {"Content-Type": "image/png",
                    "Content-Location": "/logo.png?X-Plex-Token=secret"}}
    })";
    FixtureServer server(FixtureServer::recordedServerScript(),
                         FixtureServer::recordedServerArgs(root.path(), routes));
    ASSERT_TRUE(server.start());
    QUrl url = server.url(QStringLiteral("/logo.png"));
    // The width parameter stands beside the token, so the address still has a query of its own
    // once the token is taken out.
    url.setQuery(QStringLiteral("width=64&X-Plex-Token=secret"));
    {
        LogoSession session(cache.path());
        const HttpResult first = runTask(session.fetch(url));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->body, png());
    }
    // This has to be an ASSERT: first() below needs a list that is not empty.
    ASSERT_EQ(server.requests().size(), 1);
    // The server still got the token.
    EXPECT_TRUE(server.requests().first().contains(QStringLiteral("X-Plex-Token=secret")));

    const auto files = cacheFiles(cache.path());
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        EXPECT_FALSE(it.value().contains("secret")) << it.key().toStdString();
        // Metadata may hold values as base64, so that form is searched too. The word has six
        // bytes, which encode to c2VjcmV0 without padding; the text is therefore also found inside
        // a longer encoded value when the word starts at a multiple of three bytes.
        EXPECT_FALSE(it.value().contains(QStringLiteral("secret").toUtf8().toBase64()))
            << it.key().toStdString();
    }
    // With no files the loop above would check nothing, so its result counts only if the cache
    // wrote at least one.
    EXPECT_GT(files.size(), 0);

    LogoSession restarted(cache.path());
    // The full address, token included, still finds the copy although no file holds the token, and
    // the request count stays at 1.
    const HttpResult again = runTask(restarted.fetch(url));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, png());
    EXPECT_EQ(server.requests().size(), 1);
}

// Cover and artwork addresses of our peers carry their login in the query (a personal server's
// user with token and salt or password, a Plex token, an API key). The cache keys and files keep
// none of it, so a copy answers whatever signature the next request carries; without a login
// beside them, the short names are the image's own parameters and keep their entries apart.
TEST(LogoSession, LoginsStayOutOfTheCacheAndDoNotChangeWhichCopyAnswers) {
    QTemporaryDir root, cache;
    ASSERT_TRUE(writePng(root.filePath(QStringLiteral("logo.png"))));
    const QByteArray routes = R"({
      "/rest/getCoverArt.view": {"file": "logo.png", "headers": {"Content-Type": "image/png",
                                 "Content-Location": "/rest/getCoverArt.view?u=dj&t=tok1a&s=salt1a"}},
      "/logo.png": {"file": "logo.png", "headers": {"Content-Type": "image/png"}}
    })";
    FixtureServer server(FixtureServer::recordedServerScript(),
                         FixtureServer::recordedServerArgs(root.path(), routes));
    ASSERT_TRUE(server.start());
    // Each row holds two addresses fetched in turn and says whether the copy of the first must
    // answer the second. Row one swaps token and salt for a password but keeps the id, so one copy
    // serves both; row two keeps the login and changes the id, so it needs two. Rows three and
    // four also move the login to another place in the query, and row four renames it from
    // access_token to api_key. In the last row s has no login beside it and counts as a picture
    // size.
    const struct {
        const char *first;
        const char *second;
        bool sameCopy;
    } cases[] = {
        {"/rest/getCoverArt.view?u=dj&t=tok1a&s=salt1a&v=1.16.1&id=al-1",
         "/rest/getCoverArt.view?u=dj&p=enc%3A70617373&v=1.16.1&id=al-1", true},
        {"/rest/getCoverArt.view?u=dj&t=tok2b&s=salt2b&id=al-2",
         "/rest/getCoverArt.view?u=dj&t=tok2b&s=salt2b&id=al-3", false},
        {"/logo.png?X-Plex-Token=plex3c&w=2", "/logo.png?w=2&X-Plex-Token=plex3d", true},
        {"/logo.png?access_token=key4e&w=3", "/logo.png?w=3&api_key=key4f", true},
        {"/logo.png?s=large", "/logo.png?s=small", false},
    };
    LogoSession session(cache.path());
    // The rows share one session and one cache, so their pictures must differ in more than the
    // login. Without the distinct w=2 and w=3, row four would be answered by the copy of row three
    // and log 0 requests where 1 is expected.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // Cleared for each row, so the count below covers just the two fetches of that row.
        server.clearRequests();
        for (const char *path : {c.first, c.second}) {
            const HttpResult result =
                runTask(session.fetch(QUrl(server.url().toString() + QLatin1String(path))));
            ASSERT_TRUE(result);
            EXPECT_EQ(result->body, png());
        }
        EXPECT_EQ(server.requests().size(), c.sameCopy ? 1 : 2);
    }
    const auto files = cacheFiles(cache.path());
    // This runs after all the rows, so it covers the entries of every address fetched above. The
    // user is searched for as u=dj, since two letters alone could turn up by chance in the bytes
    // of a picture.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        for (const char *secret :
             {"tok1a", "salt1a", "70617373", "tok2b", "salt2b", "plex3c", "key4e", "u=dj"})
            EXPECT_FALSE(it.value().contains(secret)) << secret << " in " << it.key().toStdString();
    EXPECT_GT(files.size(), 0);
}

// A personal server answers 200 with a JSON error for an album without art: that is no picture
// and must not stand in for one.
TEST(LogoSession, AnAnswerThatIsNoPictureIsNotKept) {
    QTemporaryDir root, cache;
    // The literal is raw, so the backslashes reach the route table unchanged. There they escape
    // the quotes of the inner JSON, which is the body the server sends.
    const QByteArray routes =
        R"({"/rest/getCoverArt.view": {"status": 200, "headers": {"Content-Type": "application/json"},
        "body": "{\"subsonic-response\": {\"status\": \"failed\", \"error\": {\"code\": 70, \"message\": \"not found\"}}}"}})";
    FixtureServer server(FixtureServer::recordedServerScript(),
                         FixtureServer::recordedServerArgs(root.path(), routes));
    ASSERT_TRUE(server.start());
    const QUrl url(server.url().toString() + QStringLiteral("/rest/getCoverArt.view?u=dj&t=a&s=b&id=1"));
    {
        LogoSession session(cache.path());
        // The caller still gets the answer as it came, with status 200. What the session refuses
        // is to keep it, so the second round has to reach the server again.
        for (int i = 0; i < 2; ++i) {
            const HttpResult result = runTask(session.fetch(url));
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 200);
        }
    }
    LogoSession restarted(cache.path());
    ASSERT_TRUE(runTask(restarted.fetch(url)));
    // Two fetches before the restart and one after it, each answered by the server: 2 + 1 = 3. A
    // kept copy would make the number smaller.
    EXPECT_EQ(server.requests().size(), 3);
}

// Copies an earlier version kept under addresses with a login (and error pages it kept) go away:
// the login-keyed ones when the session starts, an error page when it is next asked for.
TEST(LogoSession, CopiesKeptByAnEarlierVersionUnderALoginOrThatAreNoPictureGo) {
    QTemporaryDir cache;
    const QUrl signedIn(
        QStringLiteral("http://marlune-test.invalid/rest/getCoverArt.view?u=dj&t=old1&s=old2&id=1"));
    const QUrl plain(QStringLiteral("http://marlune-test.invalid/logo.png"));
    const QUrl errorPage(QStringLiteral("http://marlune-test.invalid/error.png"));
    {
        // A bare QNetworkDiskCache files entries under the full address, login included, which
        // gives the state the session has to clean up. The block ends it before the session opens
        // the same directory.
        QNetworkDiskCache earlier;
        earlier.setCacheDirectory(cache.path());
        for (const auto &[url, body] : {std::pair{signedIn, png()}, std::pair{plain, png()},
                                        std::pair{errorPage, QByteArray("<html>oops</html>")}}) {
            QNetworkCacheMetaData meta;
            meta.setUrl(url);
            meta.setSaveToDisk(true);
            // A reply served from the cache takes its status from these attributes, so the entries
            // are stored as answers with status 200.
            meta.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute, 200}});
            // prepare hands out a device owned by the cache. The body is written to it, and the
            // entry exists under its address only after insert.
            QIODevice *device = earlier.prepare(meta);
            ASSERT_TRUE(device);
            device->write(body);
            earlier.insert(device);
        }
    }
    // Counts files, not occurrences, and reads the directory anew on each call, so it can be
    // polled while the session is at work.
    const auto filesHolding = [&](const QByteArray &text) {
        const auto files = cacheFiles(cache.path());
        return std::count_if(files.cbegin(), files.cend(),
                             [&](const QByteArray &bytes) { return bytes.contains(text); });
    };
    // Shows that the entry with the login was really written. Without this, the count of 0 awaited
    // below would also hold for a cache that had stored nothing.
    ASSERT_EQ(filesHolding("old1"), 1);
    LogoSession session(cache.path());
    // Polled and not checked at once, so the removal may finish after the constructor has
    // returned.
    EXPECT_TRUE(marlune::test::waitUntil([&] { return filesHolding("old1") == 0; }));
    // The host does not exist: only a kept copy can answer.
    const HttpResult kept = runTask(session.fetch(plain));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->body, png());
    // The stored HTML is no picture and is not handed out. The fetch is left with the network,
    // where a name under .invalid does not resolve, so it ends without a result, and the entry is
    // gone afterwards.
    EXPECT_FALSE(runTask(session.fetch(errorPage)));
    EXPECT_EQ(filesHolding("oops"), 0);
}

// Two servers take part: the secure one answers both of its addresses with a redirect to a picture
// on the plain one. The log of the plain server then tells whether a redirect was followed.
TEST(LogoSession, LogosWithSpacesLoadAndFollowARedirectToPlainHttpUnlessTheySignIn) {
    QTemporaryDir root, tls, cache;
    ASSERT_TRUE(writePng(root.filePath(QStringLiteral("logo.png"))));
    FixtureServer plain(FixtureServer::recordedServerScript(),
                        FixtureServer::recordedServerArgs(root.path(), R"({
                          "/My%20Logo.png": {"file": "logo.png"},
                          "/a%7Cb.png": {"file": "logo.png"}})"));
    ASSERT_TRUE(plain.start());
    ASSERT_TRUE(FixtureServer::makeSelfSignedCertificate(tls.path()));
    // The certificate has to be trusted before the first https fetch. Otherwise the handshake
    // would fail and no redirect would be read in either case.
    ASSERT_TRUE(FixtureServer::trustCertificate(tls.filePath(QStringLiteral("cert.pem"))));
    // A single arg call fills both places, since QString::arg replaces every occurrence of the
    // marker %1.
    const QByteArray routes = QStringLiteral(R"({"/moved.png": {"status": 302, "headers": {"Location": "%1"}},
                                                 "/thumb.png": {"status": 302, "headers": {"Location": "%1"}}})")
                                  .arg(plain.url(QStringLiteral("/a%7Cb.png")).toString())
                                  .toUtf8();
    FixtureServer secure(FixtureServer::recordedServerScript(),
                         FixtureServer::recordedServerArgs(tls.path(), routes)
                             << QStringLiteral("--tls") << tls.filePath(QStringLiteral("cert.pem"))
                             << tls.filePath(QStringLiteral("key.pem")));
    ASSERT_TRUE(secure.start());
    LogoSession session(cache.path());

    // As providers and the radio directory write them: unencoded.
    const QString spaced = QStringLiteral("http://127.0.0.1:%1/My Logo.png").arg(plain.port());
    const auto image = runTask(loadRemoteImage(spaced, &session));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(4, 4));

    const QString moved = QStringLiteral("https://127.0.0.1:%1/moved.png").arg(secure.port());
    EXPECT_TRUE(runTask(loadRemoteImage(moved, &session)));
    // The bar in the path has to arrive as %7C, and the single entry shows that the redirect
    // without a login was followed once.
    EXPECT_EQ(plain.requests().count(QStringLiteral("GET /a%7Cb.png")), 1);

    // An address that signs in is not sent after a redirect to plain http.
    const HttpResult signedIn = runTask(session.fetch(
        QUrl(QStringLiteral("https://127.0.0.1:%1/thumb.png?X-Plex-Token=t").arg(secure.port()))));
    ASSERT_FALSE(signedIn);
    EXPECT_TRUE(signedIn.error().insecureRedirect);
    // Still 1, the request of the earlier redirect: the session stopped at the 302 and sent
    // nothing to the plain server.
    EXPECT_EQ(plain.requests().count(QStringLiteral("GET /a%7Cb.png")), 1);
}

// The certificate is made but not passed to trustCertificate, so the handshake fails. The picture
// does exist on the server, which rules out a missing file as the reason for getting no image.
TEST(LogoSession, AnUntrustedCertificateGivesNoImage) {
    QTemporaryDir root, cache;
    ASSERT_TRUE(FixtureServer::makeSelfSignedCertificate(root.path()));
    QImage(4, 4, QImage::Format_ARGB32).save(root.filePath(QStringLiteral("logo.png")));
    FixtureServer server(FixtureServer::recordedServerScript(),
                         {QStringLiteral("--root"), root.path(), QStringLiteral("--tls"),
                          root.filePath(QStringLiteral("cert.pem")),
                          root.filePath(QStringLiteral("key.pem"))});
    ASSERT_TRUE(server.start());
    const QString url = QStringLiteral("https://127.0.0.1:%1/logo.png").arg(server.port());
    LogoSession session(cache.path());
    // A direct fetch reports why it failed, while loadRemoteImage below only gives an empty
    // result, so both are checked.
    const HttpResult direct = runTask(session.fetch(QUrl(url)));
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().kind, HttpError::Kind::Transport);
    EXPECT_EQ(direct.error().networkError, QNetworkReply::SslHandshakeFailedError);
    EXPECT_FALSE(runTask(loadRemoteImage(url, &session)));
    // The handshake fails before any HTTP is spoken, so the log has to be empty even after both
    // attempts.
    EXPECT_TRUE(server.requests().isEmpty());
}

// A 401 is an answer and not a transport error, so the result holds a value and the caller sees
// the status. The log must show a single GET, since answering the challenge would have taken a
// second one.
TEST(LogoSession, APasswordChallengeIsNotAnswered) {
    QTemporaryDir root, cache;
    const QByteArray routes = R"({"/private.png": {"status": 401, "body": "login",
                                  "headers": {"WWW-Authenticate": "Basic realm=\"logos\""}}})";
    FixtureServer server(FixtureServer::recordedServerScript(),
                         FixtureServer::recordedServerArgs(root.path(), routes));
    ASSERT_TRUE(server.start());
    LogoSession session(cache.path());
    const HttpResult r = runTask(session.fetch(server.url(QStringLiteral("/private.png"))));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("GET /private.png")});
}
