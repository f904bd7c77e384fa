/*
 * Feeds lists to the two models through `setRows` and checks both the rows that result and the
 * signals emitted on the way. Each call hands over a complete new list, and the model has to work
 * out the difference from the one it holds. Signal spies show whether a change stayed small, while
 * a model tester watches the model throughout each test.
 */
#include "Marlune/friends/FriendsListModels.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <random>

using namespace marlune::app;
using namespace marlune::app::friends;
using namespace Qt::StringLiterals;

namespace {

// Code and name are derived from the id and the timestamp is fixed, so two calls with the same
// arguments build equal users. The checks for an unchanged list depend on that. An empty title
// means no presence at all.
FollowedUser user(const QString &id, const QString &title = {}) {
    FollowedUser u{id, u"C-"_s + id, u"Name "_s + id, true, std::nullopt, std::nullopt};
    if (!title.isEmpty()) u.presence = Presence{u"Lounge"_s, title, u"Artist"_s, 1.0};
    return u;
}

QStringList ids(const FollowingListModel &model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), FollowingListModel::DeviceIdRole).toString();
    return out;
}

} // namespace

TEST(FollowingListModel, ChangesOnlyTheRowsThatChanged) {
    FollowingListModel model;
    // In Fatal mode an inconsistent signal or row count ends the test program at once, so it needs
    // no expectation of its own.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({user(u"a"_s), user(u"b"_s), user(u"c"_s)});
    ASSERT_EQ(ids(model), (QStringList{u"a"_s, u"b"_s, u"c"_s}));

    // The spies are attached after the first fill, so its signals are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // The same list again (every poll while nothing happens): no signal at all.
    model.setRows({user(u"a"_s), user(u"b"_s), user(u"c"_s)});
    EXPECT_EQ(inserts.size() + removes.size() + moves.size() + changes.size() + resets.size(), 0);

    // A presence arrives for b: one row changes, in place.
    model.setRows({user(u"a"_s), user(u"b"_s, u"Song"_s), user(u"c"_s)});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 1);
    const QModelIndex b = model.index(1);
    EXPECT_TRUE(model.data(b, FollowingListModel::HasPresenceRole).toBool());
    EXPECT_EQ(model.data(b, FollowingListModel::SongTitleRole).toString(), u"Song"_s);
    EXPECT_EQ(model.data(b, FollowingListModel::ReportRefRole).toString(), u"b"_s);
    EXPECT_EQ(model.roleNames().value(FollowingListModel::ChannelRole), QByteArray("channel"));
    EXPECT_EQ(inserts.size() + removes.size() + moves.size() + resets.size(), 0);
}

TEST(FollowingListModel, ReachesAnyNewOrderThroughRowOperations) {
    FollowingListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // The fixed seed lets a failing round be reproduced.
    std::mt19937 rng(17);
    const QStringList pool = {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s};
    for (int round = 0; round < 200; ++round) {
        QList<FollowedUser> next;
        // Both bounds are included, so a round may also empty the list.
        const int size = std::uniform_int_distribution<int>(0, 7)(rng);
        for (int i = 0; i < size; ++i) {
            // Repeats and changed presences included: the service's list is taken as it comes.
            const QString id = pool[std::uniform_int_distribution<int>(0, int(pool.size()) - 1)(rng)];
            next.append(user(id, rng() % 2 ? u"t"_s + QString::number(rng() % 3) : QString()));
        }
        model.setRows(next);
        // Stops at the first mismatch, because each round starts from the rows the previous one
        // left.
        ASSERT_EQ(model.rows(), next) << "round " << round;
    }
    EXPECT_EQ(resets.size(), 0);
}

TEST(FollowersListModel, ShowsRefsAndNames) {
    FollowersListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({{u"r1"_s, u"Sam"_s}, {u"r2"_s, QString()}});
    // Dropping r1 moves r2 up to row 0, where its empty name must stay empty.
    model.setRows({{u"r2"_s, QString()}});
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0), FollowersListModel::RefRole).toString(), u"r2"_s);
    EXPECT_EQ(model.data(model.index(0), FollowersListModel::DisplayNameRole).toString(), QString());
}
