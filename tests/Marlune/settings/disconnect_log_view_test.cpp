// The disconnect log page: rows newest first with their texts, the count line, Clear, and the page
// rendered with events and empty in every look.
#include "Marlune/model/Theme.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/settings/DisconnectLogModel.h"

#include "TestEnvironment.h"
#include "ViewHarness.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace marlune;
using namespace Qt::StringLiterals;
using app::DisconnectLog;
using settings::DisconnectLogModel;

namespace {

// Checks the disconnect log's list model and its QML page against events written into a settings
// file in temporary XDG folders. Calling launch() builds the store, the log, the model and a model
// tester in that order, each on the one before, and must come before role() or any use of log and
// model, which are null until then. One test reads the model's texts directly; the other loads the
// page in four looks, clicks Clear and checks the log and the page together. The theme belongs to
// the whole application, so TearDown puts the light one back.
class DisconnectLogView : public test::ViewTest {
protected:
    // A log as the previous runs left it (newest first), read at this launch.
    DisconnectLog &launch(const QList<DisconnectLog::Event> &events) {
        defaults = std::make_unique<app::KeyValueFile>(xdg.configHome() + u"/settings.json"_s);
        // The events must be in the store before the log is constructed on it, as they stand for
        // what an earlier run wrote.
        defaults->setData(DisconnectLog::key, app::encodeDisconnectEvents(events));
        log = std::make_unique<DisconnectLog>(*defaults, clock);
        // A fixed US English locale keeps expected texts such as "2:05 PM" independent of the
        // machine's settings.
        model = std::make_unique<DisconnectLogModel>(*log, QLocale(QLocale::English, QLocale::UnitedStates));
        // Fatal mode aborts the run as soon as the model breaks the item model contract, for
        // example with wrong row signals.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return *log;
    }
    QString role(int row, int role) const { return model->data(model->index(row), role).toString(); }
    void TearDown() override {
        test::ViewTest::TearDown();
        app::applyTheme(app::AppTheme::light);
    }

    // Members are destroyed in reverse order, so the tester, model, log and store go before the
    // clock and the folder they rest on.
    test::TempXdgDirs xdg;
    app::FakeClock clock;
    std::unique_ptr<app::KeyValueFile> defaults;
    std::unique_ptr<DisconnectLog> log;
    std::unique_ptr<DisconnectLogModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Searches depth first from the item itself and returns null when nothing matches. Hidden items
// count as found.
QQuickItem *eventRow(QQuickItem *item, const QString &name) {
    if (item->objectName() == name) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = eventRow(child, name)) return found;
    return nullptr;
}

// 14:05 local time on 3 March 2026, whatever the machine's zone.
double localTs(int hour, int minute) {
    // Gives seconds since the epoch. The time is read in the local zone, so 14:05 comes back as
    // 2:05 PM when shown in that same zone.
    return QDateTime(QDate(2026, 3, 3), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch() / 1000.0;
}

} // namespace

TEST_F(DisconnectLogView, RowsCarryTheKindTimeAndDetailLine) {
    // The three events cover a detail line with both parts, with the channel alone, and with an
    // empty detail and no channel.
    launch({
        {localTs(14, 5), u"stream_failed"_s, u"Hits 1"_s, u"HTTP 503"_s},
        {localTs(9, 30), u"network_lost"_s, u"The Pulse"_s, std::nullopt},
        {localTs(8, 0), u"something_new"_s, std::nullopt, u""_s},
    });
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(role(0, DisconnectLogModel::TimeRole), u"Mar 3 \u00B7 2:05 PM"_s);
    EXPECT_EQ(role(1, DisconnectLogModel::TimeRole), u"Mar 3 \u00B7 9:30 AM"_s);
    EXPECT_EQ(role(0, DisconnectLogModel::TitleRole), DisconnectLog::describe(u"stream_failed"_s));
    EXPECT_EQ(role(2, DisconnectLogModel::TitleRole), u"something_new"_s); // an unknown kind as it stands
    EXPECT_EQ(role(0, DisconnectLogModel::DetailRole), u"Hits 1 \u00B7 HTTP 503"_s);
    EXPECT_EQ(role(1, DisconnectLogModel::DetailRole), u"The Pulse"_s);
    EXPECT_EQ(role(2, DisconnectLogModel::DetailRole), u""_s); // only an empty detail: no second line
    EXPECT_EQ(DisconnectLogModel::detailLine(std::nullopt, u"timeout"_s), u"timeout"_s);
    EXPECT_EQ(model->countLine(), u"3 events"_s);
    EXPECT_EQ(DisconnectLogModel::countLine(0), u"0 events"_s);
    EXPECT_EQ(DisconnectLogModel::countLine(1), u"1 event"_s);
    EXPECT_EQ(DisconnectLogModel::countLine(7), u"7 events"_s);
}

TEST_F(DisconnectLogView, PageWithEventsAndEmptyInEveryLookAndClearEmptiesIt) {
    for (const char *look : {"light", "dark", "paper", "classic"}) {
        SCOPED_TRACE(look);
        // Each round needs a fresh log, because the Clear click of the round before emptied the
        // last one.
        launch({{localTs(14, 5), u"stream_failed"_s, u"Hits 1"_s, u"HTTP 503"_s},
                {localTs(9, 30), u"network_lost"_s, u"The Pulse"_s, std::nullopt}});
        test::ViewHarness view({520, 560});
        view.setTheme(QLatin1String(look));
        ASSERT_TRUE(view.load(u"qrc:/Marlune/Settings/DisconnectLogView.qml"_s,
                              {{u"model"_s, QVariant::fromValue(model.get())}}));
        view.grab();
        view.screenshot(u"disconnect-log"_s, QLatin1String(look));
        EXPECT_EQ(view.find(u"countLine"_s)->property("text").toString(), u"2 events"_s);
        EXPECT_TRUE(eventRow(view.window().contentItem(), u"event0"_s));
        EXPECT_TRUE(eventRow(view.window().contentItem(), u"event1"_s));
        // Rows are named from event0, so a missing event2 shows that two events make no third row.
        EXPECT_FALSE(eventRow(view.window().contentItem(), u"event2"_s));
        EXPECT_FALSE(view.find(u"emptyText"_s)->isVisible());
        QQuickItem *clear = view.find(u"clearButton"_s);
        ASSERT_TRUE(clear && clear->isVisible());
        QTest::mouseClick(&view.window(), Qt::LeftButton, {},
                          clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2)).toPoint());
        view.grab();
        EXPECT_EQ(log->count(), 0);
        EXPECT_EQ(view.find(u"countLine"_s)->property("text").toString(), u"0 events"_s);
        EXPECT_FALSE(clear->isVisible());
        EXPECT_TRUE(view.find(u"emptyText"_s)->isVisible());
        view.screenshot(u"disconnect-log-empty"_s, QLatin1String(look));
        view.root()->setProperty("model", QVariant());
    }
}
