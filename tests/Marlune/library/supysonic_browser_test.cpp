// The library tab's views against the packaged supysonic server, as a user browses: the hub loads
// its art when shown (as in the window), the Albums tile opens the album list, scrolling to its end
// pages past the first 100 albums until all are shown, and from the artists the user reaches an
// album's songs and plays one, which hands the album's songs and the song's position to the window,
// with stream addresses the server answers. Every step waits on the views' state, not on time.
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/library/MrlActions.h"
#include "Marlune/library/MrlListPageModel.h"

#include "NamedItem.h"
#include "SupysonicServer.h"
#include "TestEnvironment.h"
#include "ViewHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_LibraryPlugin)

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

namespace {

class BrowserAgainstSupysonic : public ViewTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Supysonic::shared().failure().isEmpty()) << Supysonic::shared().failure().toStdString();
        store.configure(Supysonic::shared().baseURL(), {}, {});
        ASSERT_TRUE(view.load(u"qrc:/Marlune/Library/MarluneLibraryView.qml"_s,
                              {{u"store"_s, QVariant::fromValue<QObject *>(&store)},
                               {u"actions"_s, QVariant::fromValue<QObject *>(&actions)},
                               {u"width"_s, 640},
                               {u"height"_s, 560}}));
        // The hub page starts the store's hub load when it is first shown, as in the window; its
        // art comes from the server's random albums. (This server has no status path of the
        // product's own, so the library counts stay unknown and titles carry no numbers.)
        ASSERT_TRUE(waitUntil(
            [&] {
                view.grab();
                return !store.hubArt().isEmpty();
            },
            kEventTimeout));
    }
    QQuickItem *find(const QString &name) const { return namedItem(view.root(), name); }
    void click(QQuickItem *item) {
        ASSERT_TRUE(item);
        QTest::mouseClick(&view.window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // The list page on top of the stack and its rows list.
    MrlListPageModel *page() const {
        QQuickItem *top =
            view.root()->property("stack").value<QObject *>()->property("currentItem").value<QQuickItem *>();
        return top ? top->property("page").value<MrlListPageModel *>() : nullptr;
    }
    QQuickItem *pageList() const {
        QQuickItem *top =
            view.root()->property("stack").value<QObject *>()->property("currentItem").value<QQuickItem *>();
        return top ? top->findChild<QQuickItem *>(u"pageRows"_s) : nullptr;
    }
    // The page on top has its rows and the stack's push or pop has ended (rows move until then).
    bool pageSettles() {
        return waitUntil(
            [&] {
                view.grab();
                return !stackBusy() && page() && page()->rows()->hasRows() && !page()->isLoading() &&
                       !page()->loadingMore();
            },
            kEventTimeout);
    }
    bool stackBusy() const {
        return view.root()->property("stack").value<QObject *>()->property("busy").toBool();
    }
    QQuickItem *rowNamed(const QString &title) {
        QQuickItem *list = pageList();
        for (int i = 0; i < page()->rows()->count(); ++i) {
            if (page()->rows()->data(page()->rows()->index(i), MrlRowsModel::TitleRole).toString() != title)
                continue;
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 0));
            view.grab();
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            return item;
        }
        return nullptr;
    }
    void back() {
        click(find(u"backButton"_s));
        ASSERT_TRUE(waitUntil(
            [&] {
                view.grab();
                return !stackBusy();
            },
            kEventTimeout));
    }

    HttpClient http;
    MarluneServerStore store{http, Supysonic::shared().login()};
    MrlActions actions;
    ViewHarness view{{640, 560}};
};

TEST_F(BrowserAgainstSupysonic, ScrollingTheAlbumsPagesPastTheFirstHundred) {
    ASSERT_EQ(store.hubArt().size(), 24); // one random page of covers
    click(find(u"hubTile1"_s));
    ASSERT_TRUE(pageSettles());
    EXPECT_EQ(find(u"pageTitle"_s)->property("text").toString(), u"Albums"_s);
    EXPECT_EQ(page()->rows()->count(), 100);
    EXPECT_TRUE(page()->canLoadMore());
    // Scroll to the end as often as new rows arrive; each arrival is waited for.
    for (int round = 0; round < 4 && page()->canLoadMore(); ++round) {
        const int before = page()->rows()->count();
        QMetaObject::invokeMethod(pageList(), "positionViewAtEnd");
        ASSERT_TRUE(waitUntil(
            [&] {
                view.grab();
                return !page()->loadingMore() && (page()->rows()->count() > before || !page()->canLoadMore());
            },
            kEventTimeout))
            << "round " << round;
    }
    EXPECT_EQ(page()->rows()->count(), kBulkAlbums + 2);
    EXPECT_GT(page()->rows()->count(), 150);
    EXPECT_FALSE(page()->canLoadMore());
    // Every album once, in the server's order.
    QSet<QString> ids;
    for (int i = 0; i < page()->rows()->count(); ++i)
        ids.insert(page()->rows()->data(page()->rows()->index(i), MrlRowsModel::RowIdRole).toString());
    EXPECT_EQ(ids.size(), kBulkAlbums + 2);
    EXPECT_EQ(
        page()->rows()->data(page()->rows()->index(page()->rows()->count() - 1), MrlRowsModel::TitleRole),
        u"Caf\u00E9 Album \u00E9"_s);
}

TEST_F(BrowserAgainstSupysonic, FromAnArtistToASongThatPlays) {
    QList<Channel> played;
    int start = -1;
    QObject::connect(&actions, &MrlActions::playQueueRequested, [&](const QList<Channel> &songs, int i) {
        played = songs;
        start = i;
    });
    click(find(u"hubTile0"_s));
    ASSERT_TRUE(pageSettles());
    click(rowNamed(u"Artist A"_s));
    ASSERT_TRUE(pageSettles());
    EXPECT_EQ(find(u"pageTitle"_s)->property("text").toString(), u"Artist A"_s);
    click(rowNamed(u"Album One"_s));
    ASSERT_TRUE(pageSettles());
    ASSERT_EQ(page()->rows()->count(), 3);
    QQuickItem *second = rowNamed(u"Song 2"_s);
    ASSERT_TRUE(second);
    click(second->findChild<QQuickItem *>(u"playButton"_s));
    ASSERT_EQ(played.size(), 3);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(played[1].name, u"Song 2"_s);
    // The window gets addresses the server answers with the song's audio.
    const HttpResult audio = runTask(http.get(QUrl(played[1].url)));
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->body.startsWith("ID3") || audio->body.startsWith("\xFF\xFB"));

    // The playing song shows as current in the list the window points at.
    actions.setCurrentId(played[1].id);
    view.grab();
    EXPECT_TRUE(second->property("isCurrent").toBool());
    back();
    back();
    EXPECT_EQ(find(u"pageTitle"_s)->property("text").toString().left(7), u"Artists"_s);
}

} // namespace
