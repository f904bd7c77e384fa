#include "Marlune/model/LogoSession.h"
#include "Marlune/model/RemoteImage.h"

#include "FixtureServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>

using namespace marlune::app;
using marlune::test::FixtureServer;
using marlune::test::runTask;

namespace {

QByteArray png() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writePng(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png()) == png().size();
}

} // namespace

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
    EXPECT_EQ(server.requests().size(), 3);
}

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
    url.setQuery(QStringLiteral("width=64&X-Plex-Token=secret"));
    {
        LogoSession session(cache.path());
        const HttpResult first = runTask(session.fetch(url));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->body, png());
    }
    ASSERT_EQ(server.requests().size(), 1);
    // The server still got the token.
    EXPECT_TRUE(server.requests().first().contains(QStringLiteral("X-Plex-Token=secret")));

    int files = 0;
    QDirIterator it(cache.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile stored(it.next());
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        ++files;
        EXPECT_FALSE(bytes.contains("secret")) << it.filePath().toStdString();
        EXPECT_FALSE(bytes.contains(QStringLiteral("secret").toUtf8().toBase64()))
            << it.filePath().toStdString();
    }
    EXPECT_GT(files, 0);

    LogoSession restarted(cache.path());
    const HttpResult again = runTask(restarted.fetch(url));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, png());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(LogoSession, LogosWithSpacesLoadAndFollowARedirectToPlainHttpUnlessTheySignIn) {
    QTemporaryDir root, tls, cache;
    ASSERT_TRUE(writePng(root.filePath(QStringLiteral("logo.png"))));
    FixtureServer plain(FixtureServer::recordedServerScript(),
                        FixtureServer::recordedServerArgs(root.path(), R"({
                          "/My%20Logo.png": {"file": "logo.png"},
                          "/a%7Cb.png": {"file": "logo.png"}})"));
    ASSERT_TRUE(plain.start());
    ASSERT_TRUE(FixtureServer::makeSelfSignedCertificate(tls.path()));
    ASSERT_TRUE(FixtureServer::trustCertificate(tls.filePath(QStringLiteral("cert.pem"))));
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
    EXPECT_EQ(plain.requests().count(QStringLiteral("GET /a%7Cb.png")), 1);

    // An address that signs in is not sent after a redirect to plain http.
    const HttpResult signedIn = runTask(session.fetch(
        QUrl(QStringLiteral("https://127.0.0.1:%1/thumb.png?X-Plex-Token=t").arg(secure.port()))));
    ASSERT_FALSE(signedIn);
    EXPECT_TRUE(signedIn.error().insecureRedirect);
    EXPECT_EQ(plain.requests().count(QStringLiteral("GET /a%7Cb.png")), 1);
}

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
    const HttpResult direct = runTask(session.fetch(QUrl(url)));
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().kind, HttpError::Kind::Transport);
    EXPECT_EQ(direct.error().networkError, QNetworkReply::SslHandshakeFailedError);
    EXPECT_FALSE(runTask(loadRemoteImage(url, &session)));
    EXPECT_TRUE(server.requests().isEmpty());
}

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
