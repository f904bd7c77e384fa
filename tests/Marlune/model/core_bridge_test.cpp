#include "Marlune/model/CoreBridge.h"
#include "Marlune/model/Records.h"

#include "FakeCore.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace marlune::app;
using marlune::test::FakeAnswer;
using marlune::test::FakeCore;

namespace {

void expectCoreError(const std::function<void()> &call, const QString &message, int code,
                     const QString &variant) {
    try {
        call();
        ADD_FAILURE() << "no CoreError";
    } catch (const CoreBridge::CoreError &e) {
        EXPECT_EQ(e.message, message);
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.variant, variant);
    }
}

} // namespace

TEST(CoreBridge, ErrorsOfTheEntryPoint) {
    struct Case {
        const char *name;
        FakeAnswer answer;
        const char *message;
        int code;
        const char *variant;
    } cases[] = {
        {"null answer", {true, 0, ""}, "marlune_dispatch returned null for channel.xmSlug", -32063, "Panic"},
        {"error body",
         {false, -32601,
          R"({"message":"no such method: channel.xmSlug","code":-32601,"variant":"MethodNotFound"})"},
         "no such method: channel.xmSlug",
         -32601,
         "MethodNotFound"},
        {"not a body", {false, -32001, "oops \xff"}, "oops \xef\xbf\xbd", -32001, "Unknown"},
        {"body code wins",
         {false, -32001, R"({"message":"m","code":-32063,"variant":"Panic"})"},
         "m",
         -32063,
         "Panic"},
        {"body missing variant",
         {false, -32001, R"({"message":"m","code":-32001})"},
         R"({"message":"m","code":-32001})",
         -32001,
         "Unknown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeCore core([&](const std::string &, const std::string &) { return c.answer; });
        expectCoreError([] { CoreBridge::call("channel.xmSlug", "{}"); }, QString::fromUtf8(c.message),
                        c.code, QString::fromUtf8(c.variant));
        EXPECT_EQ(FakeCore::frees(), c.answer.null ? 0 : 1);
    }
}

TEST(CoreBridge, SuccessReturnsTheBytesAndTypedCallDecodesThem) {
    std::string seenParams;
    FakeCore core([&](const std::string &method, const std::string &params) {
        seenParams = params;
        if (method == "channel.toSkipIndex") return FakeAnswer{false, 0, "null"};
        if (method == "track.resolve") return FakeAnswer{false, 0, "null"};
        return FakeAnswer{false, 0, R"("hits1")"};
    });
    EXPECT_EQ(CoreBridge::call("channel.xmSlug", R"({"name":"Hits 1"})"), QByteArray(R"("hits1")"));
    EXPECT_EQ(FakeCore::frees(), 1);
    EXPECT_EQ(CoreBridge::typedCall<QString>("channel.xmSlug", StringMap{{"name", QStringLiteral("Hits 1")}}),
              QStringLiteral("hits1"));
    EXPECT_EQ(seenParams, R"({"name":"Hits 1"})");
    // A whole number that the core answers as null is a decoding failure; an optional is empty.
    EXPECT_THROW(CoreBridge::typedCall<std::int64_t>("channel.toSkipIndex", Json::object()), std::exception);
    EXPECT_EQ(CoreBridge::typedCall<std::optional<ResolvedTrack>>("track.resolve", Json::object()),
              std::nullopt);
    EXPECT_EQ(seenParams, "{}");
    // The decoder's failure is thrown as is, not as a CoreError.
    EXPECT_THROW(CoreBridge::typedCall<bool>("channel.xmSlug", Json::object()), nlohmann::json::exception);
}

// These use the real core and pass once its router answers these methods.
TEST(CoreBridgeWithCore, UnknownMethodIsMethodNotFound) {
    expectCoreError([] { CoreBridge::call("no.suchMethod", "{}"); },
                    QStringLiteral("no such method: no.suchMethod"), -32601,
                    QStringLiteral("MethodNotFound"));
}

TEST(CoreBridgeWithCore, XmSlugAnswersText) {
    const auto slug =
        CoreBridge::typedCall<QString>("channel.xmSlug", StringMap{{"name", QStringLiteral("Octane")}});
    EXPECT_FALSE(slug.isEmpty());
}

TEST(CoreBridge, ShortPathsMatchTheJsonEncoderAndDecoder) {
    const QString samples[] = {QStringLiteral("Hits 1"),
                               QStringLiteral("quote \" back \\ slash / tab\t nl\n cr\r bell\x07 bs\b ff\f us\x1f"),
                               QString::fromUtf8("Café Ü 101 – 🎵 \xe2\x80\xa8"), QString(),
                               QString(QChar(0xD800)) + QStringLiteral("lone surrogate")};
    for (const QString &value : samples) {
        const StringMap params{{"url", value}, {"name", value}};
        const std::map<std::string, QString> sorted{{"url", value}, {"name", value}};
        EXPECT_EQ(Json::parse(CoreBridge::detail::encodeParams(params)), Json(sorted)) << value.toStdString();
        const StringMap one{{"name", value}};
        EXPECT_EQ(CoreBridge::detail::encodeParams(one), Json(one).dump()) << value.toStdString();
        const std::string answer = Json(value).dump();
        QString fast;
        if (CoreBridge::detail::readPlainString(answer, fast)) {
            EXPECT_EQ(fast, Json::parse(answer).get<QString>());
        }
    }
    QString out;
    EXPECT_FALSE(CoreBridge::detail::readPlainString(R"("a\"b")", out));
    EXPECT_FALSE(CoreBridge::detail::readPlainString("null", out));
    EXPECT_FALSE(CoreBridge::detail::readPlainString("\"", out));
    EXPECT_TRUE(CoreBridge::detail::readPlainString(R"("")", out));
    EXPECT_EQ(out, QString());
}
