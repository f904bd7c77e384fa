#include "Marlune/model/RemoteImage.h"
#include "Marlune/ui/RemoteImageItem.h"

#include "FixtureServer.h"
#include "TestEnvironment.h"
#include "ViewHarness.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlune;
using namespace Qt::StringLiterals;
using test::FixtureServer;
using test::waitUntil;
using Status = ui::RemoteImageItem::Status;

namespace {

// Outside images as a list meets them: a slow logo, a missing one (404 page), a huge one, a body that
// is no image, and a plain good one.
class RemoteImageItemTest : public test::ViewTest {
protected:
    // One cache folder and one server for the suite: the shared logo session keeps the folder it
    // was made with.
    static void SetUpTestSuite() {
        xdg_ = new test::TempXdgDirs;
        dir_ = new QTemporaryDir;
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(dir_->filePath(u"red.png"_s)));
        QImage blue(32, 32, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        ASSERT_TRUE(blue.save(dir_->filePath(u"blue.png"_s)));
        QImage huge(6000, 4000, QImage::Format_RGB32);
        huge.fill(Qt::green);
        ASSERT_TRUE(huge.save(dir_->filePath(u"huge.png"_s)));
        server_ = new FixtureServer(FixtureServer::recordedServerScript(),
                                    FixtureServer::recordedServerArgs(dir_->path(), R"({
                "/slow.png": {"file": "blue.png", "delay": 1.5},
                "/text.png": {"body": "<html>not a picture</html>", "headers": {"Content-Type": "image/png"}}
            })"));
        ASSERT_TRUE(server_->start());
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
        delete xdg_;
    }
    void SetUp() override {
        ASSERT_TRUE(server_);
        server_->clearRequests();
    }
    QString url(const char *path) const { return server_->url(QLatin1String(path)).toString(); }

    ui::RemoteImageItem *load(const QString &address, const char *policy = "KeepUntilLoaded") {
        const QByteArray qml =
            "import QtQuick\nimport Marlune.Ui\nRemoteImage { width: 40; height: 40; policy: "
            "RemoteImage." +
            QByteArray(policy) + " }";
        if (!view_.loadText(qml, {{u"url"_s, address}})) return nullptr;
        return qobject_cast<ui::RemoteImageItem *>(view_.root());
    }
    static bool settled(ui::RemoteImageItem *item) {
        return item->status() == Status::Ready || item->status() == Status::Failed;
    }

    static inline test::TempXdgDirs *xdg_ = nullptr;
    static inline QTemporaryDir *dir_ = nullptr;
    static inline FixtureServer *server_ = nullptr;
    test::ViewHarness view_{{40, 40}};
};

} // namespace

TEST_F(RemoteImageItemTest, LoadsWhatDecodesAndFailsOnTheRest) {
    struct Case {
        const char *path;
        Status status;
    };
    for (const Case c : {Case{"/red.png", Status::Ready}, Case{"/missing.png", Status::Failed},
                         Case{"/text.png", Status::Failed}, Case{"/huge.png", Status::Ready}}) {
        SCOPED_TRACE(c.path);
        auto *item = load(url(c.path));
        ASSERT_TRUE(item);
        ASSERT_TRUE(waitUntil([&] { return settled(item); }));
        EXPECT_EQ(item->status(), c.status);
        EXPECT_EQ(item->hasImage(), c.status == Status::Ready);
    }
    // https first (the fixture speaks plain http, so that fails), then the address as given.
    EXPECT_TRUE(server_->requests().contains(u"GET /red.png"_s));
}

TEST_F(RemoteImageItemTest, DrawsTheLoadedPictureClippedToItsCorners) {
    auto *item = load(url("/red.png"));
    ASSERT_TRUE(item);
    item->setRadius(10);
    ASSERT_TRUE(waitUntil([&] { return item->status() == Status::Ready; }));
    const QImage frame = view_.grab();
    EXPECT_TRUE(test::ViewHarness::near(frame.pixelColor(20, 20), Qt::red));
    EXPECT_FALSE(test::ViewHarness::near(frame.pixelColor(0, 0), Qt::red)); // rounded corner
}

// An empty frame has no node to draw into; the picture still shows once it arrives and goes again.
TEST_F(RemoteImageItemTest, AnEmptyAddressShowsNothingAndSendsNothing) {
    auto *item = load(QString());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->status(), Status::Null);
    EXPECT_FALSE(item->hasImage());
    EXPECT_FALSE(test::ViewHarness::near(view_.grab().pixelColor(20, 20), Qt::red));
    item->setUrl(url("/red.png"));
    ASSERT_TRUE(waitUntil([&] { return item->status() == Status::Ready; }));
    EXPECT_TRUE(test::ViewHarness::near(view_.grab().pixelColor(20, 20), Qt::red));
    item->setUrl(QString());
    EXPECT_FALSE(item->hasImage()); // cleared at once, whatever the policy
    EXPECT_FALSE(test::ViewHarness::near(view_.grab().pixelColor(20, 20), Qt::red));
    EXPECT_EQ(server_->requests().filter(u"GET"_s).size(), server_->requests().filter(u"/red.png"_s).size());
}

TEST_F(RemoteImageItemTest, KeepUntilLoadedShowsTheOldPictureWhileTheNewOneLoads) {
    auto *item = load(url("/red.png"));
    ASSERT_TRUE(waitUntil([&] { return item->status() == Status::Ready; }));
    item->setUrl(url("/slow.png?keep"));
    EXPECT_EQ(item->status(), Status::Loading);
    EXPECT_TRUE(item->hasImage());
    EXPECT_TRUE(test::ViewHarness::near(view_.grab().pixelColor(20, 20), Qt::red));
    ASSERT_TRUE(waitUntil([&] { return item->status() == Status::Ready; }));
    EXPECT_TRUE(test::ViewHarness::near(view_.grab().pixelColor(20, 20), Qt::blue));
}

TEST_F(RemoteImageItemTest, ClearOnChangeDropsTheOldPictureAtOnce) {
    auto *item = load(url("/red.png"), "ClearOnChange");
    ASSERT_TRUE(waitUntil([&] { return item->status() == Status::Ready; }));
    item->setUrl(url("/slow.png?clear"));
    EXPECT_FALSE(item->hasImage());
    EXPECT_EQ(item->status(), Status::Loading);
}

TEST_F(RemoteImageItemTest, AnAnswerForAnAddressNoLongerShownIsDropped) {
    auto *item = load(url("/slow.png?stale"));
    ASSERT_TRUE(item);
    item->setUrl(url("/red.png?fresh")); // a recycled row now shows another channel
    ASSERT_TRUE(waitUntil([&] { return item->status() == Status::Ready; }));
    // A second fetch of the slow address ends after the first one (same delay, started later), so the
    // stale answer has arrived by then; it must not replace the red picture.
    EXPECT_TRUE(test::runTask(app::loadRemoteImage(url("/slow.png?again"))).has_value());
    view_.settle(50);
    EXPECT_TRUE(test::ViewHarness::near(view_.grab().pixelColor(20, 20), Qt::red));
}
