#include "Marlune/model/LogoCache.h"

#include "FakeCore.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

using namespace marlune::app;
using marlune::test::FakeAnswer;
using marlune::test::FakeCore;

namespace {

using marlune::test::s;

FakeAnswer text(const std::string &value) {
    return {false, 0, Json(value).dump()};
}
FakeAnswer failure() {
    return {false, -32063, R"({"message":"boom","code":-32063,"variant":"Panic"})"};
}

// Records every call; answers "<method>:<params>" for text methods, and fails for names holding "fail".
class LogoCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogoCache::resetForTesting();
        SxmGenres::resetForTesting();
    }
    void TearDown() override {
        LogoCache::resetForTesting();
        SxmGenres::resetForTesting();
    }
    int callsOf(const std::string &method, const std::string &params) {
        std::lock_guard lock(mutex_);
        return calls_[{method, params}];
    }
    FakeAnswer record(const std::string &method, const std::string &params) {
        {
            std::lock_guard lock(mutex_);
            ++calls_[{method, params}];
        }
        if (params.find("fail") != std::string::npos) return failure();
        if (method == "channel.isMusicChoice")
            return {false, 0, params.find("MC") != std::string::npos ? "true" : "false"};
        return text(method + ":" + params);
    }
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, int> calls_;
};

} // namespace

TEST_F(LogoCacheTest, EachDistinctInputReachesTheCoreOnceAndFailuresAnswerTheRememberedDefault) {
    FakeCore core([this](const std::string &m, const std::string &p) { return record(m, p); });
    EXPECT_EQ(LogoCache::xmSlug(s("Hits")), s(R"(channel.xmSlug:{"name":"Hits"})"));
    EXPECT_EQ(LogoCache::xmSlug(s("Hits")), s(R"(channel.xmSlug:{"name":"Hits"})"));
    EXPECT_EQ(callsOf("channel.xmSlug", R"({"name":"Hits"})"), 1);

    const struct {
        const char *method;
        std::function<QString()> ask;
        const char *fallback;
    } defaults[] = {
        {"channel.xmSlug", [] { return LogoCache::xmSlug(s("fail")); }, ""},
        {"channel.mcDisplayName", [] { return LogoCache::mcDisplayName(s("fail")); }, "fail"},
        {"category.classify", [] { return LogoCache::classifyCategory(s("fail")); }, "other"},
        {"channel.crowdKey", [] { return LogoCache::crowdKey(s("fail"), s("u")); }, ""},
        {"channel.bestLogoUrl", [] { return LogoCache::bestLogoUrl(s("fail"), s("http://logo")); },
         "http://logo"},
        {"channel.isMusicChoice", [] { return LogoCache::isMusicChoice(s("fail")) ? s("true") : s("false"); },
         "false"},
    };
    for (const auto &d : defaults) {
        const int before = FakeCore::calls();
        EXPECT_EQ(d.ask(), s(d.fallback)) << d.method;
        EXPECT_EQ(d.ask(), s(d.fallback)) << d.method;
        EXPECT_EQ(FakeCore::calls() - before, 1) << d.method;
    }
    EXPECT_TRUE(LogoCache::isMusicChoice(s("MC Pop")));
}

TEST_F(LogoCacheTest, MemoKeysKeepTheirPartsApart) {
    FakeCore core([this](const std::string &m, const std::string &p) { return record(m, p); });
    EXPECT_NE(LogoCache::crowdKey(s("ab"), s("c")), LogoCache::crowdKey(s("a"), s("bc")));
    EXPECT_EQ(FakeCore::calls(), 2);
    LogoCache::bestLogoUrl(s("n"), s("l"), s("show"), s("img1"));
    LogoCache::bestLogoUrl(s("n"), s("l"), s("show"), s("img2"));
    LogoCache::bestLogoUrl(s("n"), s("l"), s("show"), s("img1"));
    EXPECT_EQ(FakeCore::calls(), 4);
    EXPECT_EQ(
        callsOf("channel.bestLogoUrl", R"({"logo":"l","name":"n","showImage":"img2","showName":"show"})"), 1);
    // The shared lock's clients keep separate maps: the same name asks each method once.
    LogoCache::xmSlug(s("n"));
    LogoCache::mcDisplayName(s("n"));
    EXPECT_EQ(FakeCore::calls(), 6);
}

TEST_F(LogoCacheTest, CanonicalOrder) {
    std::string answer = "[1,0]";
    FakeCore core([&](const std::string &m, const std::string &) {
        EXPECT_EQ(m, "channel.sxmCanonicalOrder");
        return FakeAnswer{false, 0, answer};
    });
    const Channel a{s("1"), s("A"), {}, {}, {}}, b{s("2"), s("B"), {}, {}, {}}, c{s("3"), s("C"), {}, {}, {}};
    EXPECT_EQ(LogoCache::sxmCanonicalOrder({a}), QList<Channel>{a});
    EXPECT_EQ(FakeCore::calls(), 0);
    EXPECT_EQ(LogoCache::sxmCanonicalOrder({a, b}), (QList<Channel>{b, a}));
    // Same names, other fields: the remembered order is reused without a call.
    const Channel a2{s("9"), s("A"), s("logo"), {}, {}};
    EXPECT_EQ(LogoCache::sxmCanonicalOrder({a2, b}), (QList<Channel>{b, a2}));
    EXPECT_EQ(FakeCore::calls(), 1);

    answer = "[0]"; // wrong length: identity, remembered
    EXPECT_EQ(LogoCache::sxmCanonicalOrder({c, a}), (QList<Channel>{c, a}));
    EXPECT_EQ(LogoCache::sxmCanonicalOrder({c, a}), (QList<Channel>{c, a}));
    EXPECT_EQ(FakeCore::calls(), 2);
    answer = "[2,0]"; // out of range: the input order
    EXPECT_EQ(LogoCache::sxmCanonicalOrder({b, c}), (QList<Channel>{b, c}));
    answer = "[-1,0]";
    EXPECT_EQ(LogoCache::sxmCanonicalOrder({a, c}), (QList<Channel>{a, c}));
    answer = "{}"; // unreadable: identity
    EXPECT_EQ(LogoCache::sxmCanonicalOrder({b, a}), (QList<Channel>{b, a}));
}

TEST_F(LogoCacheTest, GenresGroupByChannelIdAndRememberTheLastList) {
    std::string answer = R"({"order":["Pop","Rock"],"genres":[["Pop"],[],["Rock","Pop"]]})";
    std::string seen;
    FakeCore core([&](const std::string &m, const std::string &p) {
        EXPECT_EQ(m, "channel.sxmGenres");
        seen = p;
        return FakeAnswer{false, 0, answer};
    });
    const QList<Channel> list{
        {s("1"), s("A"), {}, {}, {}}, {s("2"), s("B"), {}, {}, {}}, {s("3"), s("C"), {}, {}, {}}};
    EXPECT_EQ(SxmGenres::group({}), SxmGenres::Answer{});
    EXPECT_EQ(FakeCore::calls(), 0);
    const auto grouped = SxmGenres::group(list);
    EXPECT_EQ(seen, R"({"names":["A","B","C"]})");
    EXPECT_EQ(grouped.order, (QStringList{s("Pop"), s("Rock")}));
    EXPECT_EQ(grouped.genresById.size(), 2);
    EXPECT_EQ(grouped.genresById.value(s("3")), (QStringList{s("Rock"), s("Pop")}));
    EXPECT_FALSE(grouped.genresById.contains(s("2")));

    answer = R"({"order":["Pop"],"genres":[["Pop"]]})"; // wrong count: failure, remembered
    const QList<Channel> other{list[0], list[1]};
    EXPECT_EQ(SxmGenres::group(other), SxmGenres::Answer{});
    EXPECT_EQ(SxmGenres::group(other), SxmGenres::Answer{});
    EXPECT_EQ(FakeCore::calls(), 2);
    answer = R"({"order":["Jazz"],"genres":[[],[],["Jazz"]]})";
    EXPECT_EQ(SxmGenres::group(list).order, QStringList{s("Jazz")}); // a different list asks again
    EXPECT_EQ(FakeCore::calls(), 3);
}

// Eight threads ask the same questions at once: every distinct input reaches the core exactly once
// and every thread sees the same answers. Built once more under ThreadSanitizer by scripts/test.
TEST_F(LogoCacheTest, EightThreadsShareEveryAnswer) {
    FakeCore core([this](const std::string &m, const std::string &p) { return record(m, p); });
    constexpr int kThreads = 8, kNames = 64;
    std::vector<std::vector<QString>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < kNames; ++i) {
                    const int n = (i + t * 7) % kNames;
                    const QString name = QStringLiteral("Channel %1").arg(n);
                    seen[t].push_back(LogoCache::xmSlug(name) + LogoCache::mcDisplayName(name) +
                                      LogoCache::crowdKey(name, QStringLiteral("http://s/%1").arg(n)) +
                                      LogoCache::bestLogoUrl(name, QStringLiteral("http://l/%1").arg(n)) +
                                      LogoCache::classifyCategory(name) +
                                      (LogoCache::isMusicChoice(name) ? u"y" : u"n"));
                }
                QList<Channel> channels;
                for (int i = 0; i < 5; ++i)
                    channels.append({QString::number(i), QString::number((i + round) % 5), {}, {}, {}});
                LogoCache::sxmCanonicalOrder(channels);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();

    std::lock_guard lock(mutex_);
    for (const auto &[call, count] : calls_)
        if (call.first != "channel.sxmCanonicalOrder") {
            EXPECT_EQ(count, 1) << call.first << " " << call.second;
        }
    EXPECT_EQ(
        FakeCore::calls() -
            [&] {
                int order = 0;
                for (const auto &[call, count] : calls_)
                    order += call.first == "channel.sxmCanonicalOrder" ? count : 0;
                return order;
            }(),
        kNames * 6);
    for (int t = 1; t < kThreads; ++t) {
        std::vector<QString> a = seen[0], b = seen[t];
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
    }
}
