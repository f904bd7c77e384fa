/*
 * Follows a picture from its address to the decoded image, its dark-ink flag and its tint. The
 * fixture writes small PNG files, serves them over plain http and opens a LogoSession on a
 * temporary cache, so load results can be checked against the server's request log. The last two
 * tests need neither server nor session and pass images straight to the colour functions.
 */
#include "Marlune/model/LogoSession.h"
#include "Marlune/model/RemoteImage.h"

#include "FixtureServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

using namespace marlune::app;
using marlune::test::FixtureServer;
using marlune::test::runTask;

namespace {

// The square fills 32 by 32 of 64 by 64 pixels, so a quarter of the picture is opaque black and
// the rest is fully transparent.
QImage blackLogoOnTransparent() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(16, 16, 32, 32, Qt::black);
    return image;
}

// The same square on an opaque ground: it differs from the picture above in its background alone,
// which shows that the dark-ink flag depends on transparency.
QImage blackLogoOnWhite() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(16, 16, 32, 32, Qt::black);
    return image;
}

// One colour throughout, so the average of the picture is that colour and expected tints can be
// worked out by hand.
QImage solid(QColor color) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// GoogleTest builds a new object for each test, so every test starts with an empty cache and an
// empty request log.
class RemoteImageTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so tests may use server_ and session_
    // without checking them.
    void SetUp() override {
        ASSERT_TRUE(blackLogoOnTransparent().save(dir_.filePath(QStringLiteral("dark.png"))));
        ASSERT_TRUE(blackLogoOnWhite().save(dir_.filePath(QStringLiteral("white.png"))));
        ASSERT_TRUE(solid(Qt::red).save(dir_.filePath(QStringLiteral("red.png"))));
        server_ = std::make_unique<FixtureServer>(FixtureServer::recordedServerScript(),
                                                  QStringList{QStringLiteral("--root"), dir_.path()});
        ASSERT_TRUE(server_->start());
        session_ = std::make_unique<LogoSession>(cache_.path());
    }
    QString url(const char *path) const { return server_->url(QLatin1String(path)).toString(); }

    // Members are destroyed in reverse order: the session goes first, then the server, then the
    // directories they work in. Keep the directories declared above both.
    marlune::test::TempXdgDirs xdg_;
    QTemporaryDir dir_, cache_;
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<LogoSession> session_;
};

} // namespace

// An http address is tried over https first. This server speaks no TLS, so that try fails and the
// plain address is loaded. The second load leaves the log at one request, so it came from the
// cache.
TEST_F(RemoteImageTest, HttpsAttemptFailsThenThePlainURLLoadsAndASecondLoadIsCached) {
    const auto image = runTask(loadRemoteImage(url("/dark.png"), session_.get()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(64, 64));
    // The https attempt reached the TCP port but never made an HTTP request.
    EXPECT_EQ(server_->requests(), QStringList{QStringLiteral("GET /dark.png")});

    ASSERT_TRUE(runTask(loadRemoteImage(url("/dark.png"), session_.get())));
    EXPECT_EQ(server_->requests().size(), 1);
}

// A plain-http server that never answers a TLS handshake (a home media server): the https try of
// an "http://" address gives up after connecting for a few seconds, not at the minute-long
// inactivity timeout; on a server the user configured with "http://" it is not made at all.
TEST_F(RemoteImageTest, HttpsTriesOfPlainHttpServersAreShortOrNotMadeAtAll) {
    FixtureServer silentTls(FixtureServer::recordedServerScript(),
                            {QStringLiteral("--root"), dir_.path(), QStringLiteral("--hold-tls")});
    ASSERT_TRUE(silentTls.start());
    const QString base = silentTls.url().toString();

    // The entry ends in a slash and the address goes on with a path, and the two still have to
    // match. The log then starts with the GET, without a TLS handshake before it.
    setPlainHttpServers(QStringLiteral("test"), {base + u"/"});
    const auto direct = runTask(loadRemoteImage(base + u"/dark.png", session_.get()));
    ASSERT_TRUE(direct);
    EXPECT_EQ(silentTls.requests(), QStringList{QStringLiteral("GET /dark.png")});

    // Another server's address, or this one once it is no longer configured, is tried over https.
    setPlainHttpServers(QStringLiteral("test"), {QStringLiteral("http://127.0.0.1:1")});
    silentTls.clearRequests();
    // The outer optional tells whether the load has finished and the inner one holds its image, so
    // a load that ended without a picture is not mistaken for one still running.
    std::optional<std::optional<QImage>> upgraded;
    auto task = loadRemoteImage(base + u"/red.png", session_.get()).then([&](std::optional<QImage> image) {
        upgraded = std::move(image);
    });
    // 30 seconds is well under the minute of the inactivity timeout, so passing shows that the
    // shorter limit ended the https try.
    ASSERT_TRUE(marlune::test::waitUntil([&] { return upgraded.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(*upgraded);
    EXPECT_EQ(silentTls.requests(),
              (QStringList{QStringLiteral("TLS handshake"), QStringLiteral("GET /red.png")}));
    // The list is set without naming a session, so it is emptied here to keep it from affecting
    // later tests.
    setPlainHttpServers(QStringLiteral("test"), {});
}

TEST_F(RemoteImageTest, AnErrorPageIsNoImageAndNothingLoadsFromOtherSchemes) {
    EXPECT_FALSE(runTask(loadRemoteImage(url("/missing.png"), session_.get())));
    EXPECT_EQ(server_->requests(), QStringList{QStringLiteral("GET /missing.png")});
    server_->clearRequests();
    // The file exists, so getting no image is due to the scheme and not to a missing file. The
    // empty and the unparsable address give nothing either, and none of them reaches the server.
    const QString file = u"file://" + dir_.filePath(QStringLiteral("dark.png"));
    EXPECT_FALSE(runTask(loadRemoteImage(file, session_.get())));
    EXPECT_FALSE(runTask(loadRemoteImage(QString(), session_.get())));
    EXPECT_FALSE(runTask(loadRemoteImage(QStringLiteral("http://[bad"), session_.get())));
    EXPECT_FALSE(runTask(loadRemoteCGImage(file, session_.get())).image);
    EXPECT_TRUE(server_->requests().isEmpty());
}

// The flag is false for black on opaque white, and also when the load fails, where it comes with
// an empty image.
TEST_F(RemoteImageTest, DarkInkFlagComesWithTheImage) {
    const auto dark = runTask(loadRemoteCGImage(url("/dark.png"), session_.get()));
    ASSERT_TRUE(dark.image);
    EXPECT_TRUE(dark.isDarkInk);
    const auto white = runTask(loadRemoteCGImage(url("/white.png"), session_.get()));
    ASSERT_TRUE(white.image);
    EXPECT_FALSE(white.isDarkInk);
    const auto none = runTask(loadRemoteCGImage(url("/nothing.png"), session_.get()));
    EXPECT_FALSE(none.image);
    EXPECT_FALSE(none.isDarkInk);
}

// Pure red has hue 0 and saturation 1, which the tint keeps, while its value is lowered from 1 to
// 0.7.
TEST_F(RemoteImageTest, ArtworkTintOfARedImage) {
    const auto tint = runTask(artworkTint(QUrl(url("/red.png")), session_.get()));
    ASSERT_TRUE(tint);
    EXPECT_NEAR(tint->hsvHueF(), 0, 1e-3);
    EXPECT_NEAR(tint->hsvSaturationF(), 1, 1e-3);
    EXPECT_NEAR(tint->valueF(), 0.7, 1e-3);
    EXPECT_FALSE(runTask(artworkTint(QUrl(url("/missing.png")), session_.get())));
}

// The longer side is brought down to 1024 and the 2:1 shape is kept, so 3000 by 1500 becomes 1024
// by 512. Scaling can shift the average a little, hence the tolerance of 0.01 in place of 1e-3.
TEST_F(RemoteImageTest, AHugeImageIsDecodedSmallAndItsTintMatchesTheFullSizeAverage) {
    QImage big(3000, 1500, QImage::Format_ARGB32);
    big.fill(Qt::red);
    {
        // Rows 1000 to 1499 turn blue, so the average mixes two colours and a decode that lost
        // part of the picture would change the tint. The block ends the painter before the image
        // is saved.
        QPainter p(&big);
        p.fillRect(0, 1000, 3000, 500, QColor(20, 40, 200));
    }
    ASSERT_TRUE(big.save(dir_.filePath(QStringLiteral("big.png"))));

    const auto image = runTask(loadRemoteImage(url("/big.png"), session_.get()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(1024, 512));

    const auto tint = runTask(artworkTint(QUrl(url("/big.png")), session_.get()));
    ASSERT_TRUE(tint);
    const QColor full = tintFromAverage(*averageColor(big));
    EXPECT_NEAR(tint->hsvHueF(), full.hsvHueF(), 0.01);
    EXPECT_NEAR(tint->hsvSaturationF(), full.hsvSaturationF(), 0.01);
    EXPECT_NEAR(tint->valueF(), full.valueF(), 0.01);
}

TEST(DarkInk, Table) {
    QImage transparent(32, 32, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    QImage greyOnTransparent = blackLogoOnTransparent();
    {
        QPainter p(&greyOnTransparent);
        // Covers the black square exactly, so the lightness of the ink is the one difference from
        // the first row of the table.
        p.fillRect(16, 16, 32, 32, QColor(200, 200, 200));
    }
    const std::pair<QImage, bool> cases[] = {
        {blackLogoOnTransparent(), true},
        {blackLogoOnWhite(), false}, // no transparent pixels
        {transparent, false},        // no opaque pixels
        {greyOnTransparent, false},  // light ink
        {solid(Qt::black), false},
        {QImage(), false},
    };
    int i = 0;
    for (const auto &[image, dark] : cases)
        EXPECT_EQ(isDarkInkLogo(image), dark) << i++;
}

TEST(ArtworkTint, FromAverageColours) {
    // The hue is kept while the rest is held within limits: black goes from saturation 0 to 0.15
    // and from value 0 to 0.35, and white has its value lowered from 1 to 0.7.
    const struct {
        QColor color;
        double h, s, v;
    } cases[] = {{Qt::black, 0, 0.15, 0.35}, {Qt::white, 0, 0.15, 0.7}, {Qt::red, 0, 1, 0.7}};
    for (const auto &c : cases) {
        const auto average = averageColor(solid(c.color));
        ASSERT_TRUE(average);
        const QColor tint = tintFromAverage(*average);
        // Qt reports hue -1 for a colour without one; max lets that count as 0.
        EXPECT_NEAR(std::max(0.0, double(tint.hsvHueF())), c.h, 1e-3);
        EXPECT_NEAR(tint.hsvSaturationF(), c.s, 1e-3);
        EXPECT_NEAR(tint.valueF(), c.v, 1e-3);
    }
    EXPECT_FALSE(averageColor(QImage()));
    const HSB blue = rgbToHSB(0, 0, 1);
    EXPECT_NEAR(blue.h, 2.0 / 3, 1e-9);
    const HSB magenta = rgbToHSB(1, 0, 0.5); // red is max, g - b negative: hue wraps
    // (g - b) / (max - min) is -0.5 / 1; a sixth of that is about -0.083, and adding 1 brings the
    // hue to about 0.917.
    EXPECT_NEAR(magenta.h, 1 - 0.5 / 6, 1e-9);
}
