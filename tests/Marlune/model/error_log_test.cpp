#include "Marlune/model/ErrorLog.h"
#include "Marlune/platform/SettingsFileProblems.h"

#include "FakeCore.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <thread>

using namespace marlune::app;
using marlune::test::FakeAnswer;
using marlune::test::FakeCore;
using marlune::test::waitUntil;

namespace {

using marlune::test::s;

// Masks each secret with "***", as a scrubber would; remembers the params and the calling thread.
class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorLog::shared().clear();
        ErrorLog::setRedactionSecrets({});
    }
    void TearDown() override {
        ErrorLog::shared().clear();
        ErrorLog::setRedactionSecrets({});
    }
    static FakeAnswer scrub(const std::string &method, const std::string &params) {
        lastParams() = params;
        lastThread() = std::this_thread::get_id();
        if (method != "redact.scrubLog")
            return {false, -32601, R"({"message":"no","code":-32601,"variant":"MethodNotFound"})"};
        const auto p = Json::parse(params);
        std::string message = p["message"];
        for (const auto &secret : p["secrets"]) {
            const std::string needle = secret;
            for (auto at = message.find(needle); !needle.empty() && at != std::string::npos;
                 at = message.find(needle))
                message.replace(at, needle.size(), "***");
        }
        return {false, 0, Json(message).dump()};
    }
    static std::string &lastParams() {
        static std::string p;
        return p;
    }
    static std::thread::id &lastThread() {
        static std::thread::id t;
        return t;
    }
    static bool settle(int count) {
        return waitUntil([count] { return ErrorLog::shared().count() == count; });
    }
};

} // namespace

TEST_F(ErrorLogTest, KeepsTrimmedScrubbedMessagesWithLowerCasedLevelAndTagAsGiven) {
    FakeCore core(&scrub);
    ErrorLog::setRedactionSecrets({s("hunter2"), s("tv.example.test")});
    ErrorLog &log = ErrorLog::shared();
    log.log(s("channels"), s("error"), s(" \n\t "));
    EXPECT_EQ(FakeCore::calls(), 0); // blank: no core call, no entry
    log.log(s(" mc "), s("ERROR"), s("\n  fetchChannels failed: http://tv.example.test/?p=hunter2 \n"));
    EXPECT_EQ(log.count(), 0); // appended later, on the main thread's next turn
    ASSERT_TRUE(settle(1));
    const auto &entry = log.entries().at(0);
    EXPECT_EQ(entry.tag, s(" mc "));
    EXPECT_EQ(entry.level, s("error"));
    EXPECT_EQ(entry.message, s("fetchChannels failed: http://***/?p=***"));
    EXPECT_FALSE(entry.id.isNull());
    EXPECT_LE(qAbs(entry.date.secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_EQ(Json::parse(lastParams()),
              Json::parse(R"({"message":"fetchChannels failed: http://tv.example.test/?p=hunter2",
                              "secrets":["hunter2","tv.example.test"]})"));
}

TEST_F(ErrorLogTest, AFailedScrubKeepsOnlyAPlaceholder) {
    FakeCore core([](const std::string &, const std::string &) { return FakeAnswer{true, 0, ""}; });
    ErrorLog::shared().log(s("radio"), s("error"), s("password=hunter2"));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(ErrorLog::shared().entries().at(0).message, s("<redacted>"));
    FakeCore notText([](const std::string &, const std::string &) { return FakeAnswer{false, 0, "[1]"}; });
    ErrorLog::shared().log(s("radio"), s("error"), s("password=hunter2"));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(ErrorLog::shared().entries().at(1).message, s("<redacted>"));
}

TEST_F(ErrorLogTest, KeepsTheNewestThreeHundredAndClearsOnAnEmptyList) {
    FakeCore core(&scrub);
    for (int i = 1; i <= 301; ++i)
        ErrorLog::shared().log(s("t"), s("error"), QString::number(i));
    ASSERT_TRUE(settle(300));
    EXPECT_EQ(ErrorLog::shared().entries().first().message, s("2"));
    EXPECT_EQ(ErrorLog::shared().entries().last().message, s("301"));
    ErrorLog::shared().setEntries({});
    EXPECT_EQ(ErrorLog::shared().count(), 0);
    ErrorLog::shared().log(s("t"), s("error"), s("again"));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(ErrorLog::shared().entries().at(0).message, s("again"));
}

TEST_F(ErrorLogTest, ScrubsOnTheCallersThreadAndAppendsOnTheMainThread) {
    FakeCore core(&scrub);
    ErrorLog::setRedactionSecrets({s("secret")});
    std::thread::id worker;
    std::thread thread([&] {
        worker = std::this_thread::get_id();
        ErrorLog::shared().log(s("playback"), s("Error"), s("a secret here"));
    });
    thread.join();
    EXPECT_EQ(lastThread(), worker);
    EXPECT_EQ(ErrorLog::shared().thread(), QCoreApplication::instance()->thread());
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(ErrorLog::shared().entries().at(0).message, s("a *** here"));
}

TEST_F(ErrorLogTest, SecretsAreReplacedAsAWhole) {
    FakeCore core(&scrub);
    ErrorLog::setRedactionSecrets({s("one")});
    ErrorLog::setRedactionSecrets({s("two")});
    EXPECT_EQ(RedactionSecretsBox::shared().secrets(), QStringList{s("two")});
    ErrorLog::shared().log(s("t"), s("error"), s("one two"));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(ErrorLog::shared().entries().at(0).message, s("one ***"));
}

TEST_F(ErrorLogTest, OwnedSecretsOutliveTheSettingsListUntilTheirOwnerDropsThem) {
    FakeCore core(&scrub);
    RedactionSecretsBox::shared().setOwnedSecrets(s("server"), {s("token")});
    ErrorLog::setRedactionSecrets({s("one")}); // the settings store replaces its own list only
    EXPECT_EQ(RedactionSecretsBox::shared().secrets(), (QStringList{s("one"), s("token")}));
    ErrorLog::shared().log(s("t"), s("error"), s("one token"));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(ErrorLog::shared().entries().at(0).message, s("*** ***"));
    RedactionSecretsBox::shared().setOwnedSecrets(s("server"), {});
    EXPECT_EQ(RedactionSecretsBox::shared().secrets(), QStringList{s("one")});
}

// Uses the real core's scrubber; passes once its router answers "redact.scrubLog".
TEST_F(ErrorLogTest, ConfiguredPasswordIsMaskedByTheCore) {
    ErrorLog::setRedactionSecrets({s("hunter2"), s("tv.example.test")});
    ErrorLog::shared().log(s("channels"), s("error"),
                           s("fetchChannels failed: login hunter2 rejected by tv.example.test"));
    ASSERT_TRUE(settle(1));
    const QString message = ErrorLog::shared().entries().at(0).message;
    EXPECT_NE(message, s("<redacted>"));
    EXPECT_FALSE(message.contains(s("hunter2"))) << message.toStdString();
    EXPECT_FALSE(message.contains(s("tv.example.test"))) << message.toStdString();
    EXPECT_TRUE(message.startsWith(s("fetchChannels failed: login "))) << message.toStdString();
}

TEST(ErrorLogSettingsFiles, HoldsEachSettingsFileProblemOnceWhetherSaidBeforeOrAfterItWasMade) {
    // Run alone (as ctest runs each case), the first problem is said before the log exists.
    FakeCore core([](const std::string &, const std::string &params) {
        return FakeAnswer{false, 0, Json(Json::parse(params)["message"]).dump()};
    });
    SettingsFileProblems &problems = SettingsFileProblems::shared();
    problems.cannotSave(s("/nowhere/before/settings.json"), s("No space left on device"));
    ErrorLog &log = ErrorLog::shared();
    problems.cannotSave(s("/nowhere/after/cloud.json"), s("Permission denied"));
    problems.cannotSave(s("/nowhere/after/cloud.json"), s("Permission denied"));
    const auto count = [&](const char *message) {
        return std::count_if(log.entries().begin(), log.entries().end(), [&](const ErrorLog::Entry &e) {
            return e.message == s(message) && e.tag == s("settings") && e.level == s("error");
        });
    };
    ASSERT_TRUE(waitUntil([&] {
        return count("Can't save settings.json: No space left on device") == 1 &&
               count("Can't save cloud.json: Permission denied") == 1;
    }));
    marlune::test::runEventLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(count("Can't save settings.json: No space left on device"), 1);
    EXPECT_EQ(count("Can't save cloud.json: Permission denied"), 1);
}
