// Strings with escapes: the reader decodes them in blocks, so escapes and faults are placed at every
// offset around the block edges and compared with a plain byte-by-byte decoding.
#include "marlune-core/json.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using marlune::json::Document;

// Writes text as a JSON string literal, choosing among the forms JSON allows for each byte.
std::string encode(const std::string &text, std::mt19937 &rng) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool alternative = rng() % 2 == 0;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '/' && alternative) {
            out += "\\/";
        } else if (c == '\n' && alternative) {
            out += "\\n";
        } else if (u < 0x20 || (alternative && c == 'A')) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

TEST(JsonStrings, EscapesAtEveryOffsetDecodeToTheOriginalText) {
    std::mt19937 rng(7);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzA/\"\\\n\t\x01 ";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t size = rng() % 120;
        // Runs of plain bytes of every length between the special ones.
        const std::size_t density = 1 + rng() % 40;
        for (std::size_t i = 0; i < size; ++i)
            text +=
                rng() % density == 0 ? alphabet[26 + rng() % (alphabet.size() - 26)] : alphabet[rng() % 26];
        const std::string literal = encode(text, rng);
        const Document doc = Document::parse(literal);
        ASSERT_TRUE(doc.ok()) << literal << ": " << doc.error();
        ASSERT_EQ(doc.root().as_string(), text) << literal;
    }
}

TEST(JsonStrings, LongEscapedStringsDecodeWholeAmongOtherMembers) {
    // Long enough that the decode buffer is sized to the string's end once; escaped quotation marks
    // and backslash runs must not be taken for that end, and the members after it still read.
    std::mt19937 rng(11);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzA/\"\\\n";
    for (const std::size_t size : {std::size_t{70'000}, std::size_t{300'000}}) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text += rng() % 6 == 0 ? alphabet[26 + rng() % (alphabet.size() - 26)] : alphabet[rng() % 26];
        text += "\\\\"; // ends in a backslash run, so the closing quote follows escaped backslashes
        const std::string literal = R"({"body":)" + encode(text, rng) + R"(,"after":"x\ty","last":"\"q\""})";
        const Document doc = Document::parse(literal);
        ASSERT_TRUE(doc.ok()) << doc.error();
        EXPECT_EQ(doc.root().get("body")->as_string(), text);
        EXPECT_EQ(doc.root().get("after")->as_string(), "x\ty");
        EXPECT_EQ(doc.root().get("last")->as_string(), "\"q\"");
    }
    // Unterminated: the sizing scan finds no end, and the fault is still the end of the text.
    const Document cut =
        Document::parse("\"" + std::string(100'000, 'a') + "\\n" + std::string(100'000, 'b'));
    ASSERT_FALSE(cut.ok());
    EXPECT_NE(cut.error().find("EOF while parsing a string"), std::string::npos) << cut.error();
}

TEST(JsonStrings, WrittenStringsOfEveryLengthEscapeLikeEachByteAlone) {
    // Long strings are escaped by a path of their own: it must give what escaping each byte alone
    // (always the short path) gives.
    const auto reference = [](const std::string &text) {
        std::string out = "\"";
        for (const char c : text) {
            std::string one;
            marlune::json::Writer::append_string(one, std::string_view(&c, 1));
            out += one.substr(1, one.size() - 2);
        }
        return out + "\"";
    };
    std::mt19937 rng(5);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz\xc3\xa9\"\\\b\t\n\f\r\x01\x1f\x7f";
    for (std::size_t size = 0; size < 700; ++size) {
        const std::size_t density = 1 + rng() % 30;
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text +=
                rng() % density == 0 ? alphabet[26 + rng() % (alphabet.size() - 26)] : alphabet[rng() % 26];
        std::string out = "prefix";
        marlune::json::Writer::append_string(out, text);
        ASSERT_EQ(out, "prefix" + reference(text)) << "size " << size;
    }
}

TEST(JsonStrings, SurrogatePairsAndMultibyteEscapesAmongPlainRuns) {
    for (std::size_t before = 0; before < 40; ++before) {
        const std::string pad(before, 'x');
        const std::string literal = "\"" + pad + "\\\"\\u00e9\\ud83d\\ude00" + pad + "\\\\" + pad + "\"";
        const Document doc = Document::parse(literal);
        ASSERT_TRUE(doc.ok()) << doc.error();
        EXPECT_EQ(doc.root().as_string(), pad + "\"\u00e9\U0001F600" + pad + "\\" + pad);
    }
}

TEST(JsonStrings, FaultsAfterAnEscapeNameTheirColumnAtEveryOffset) {
    for (std::size_t before = 0; before < 40; ++before) {
        for (std::size_t after = 0; after < 40; after += 3) {
            // The opening quote, the run, an escape, a second run, then the fault.
            const std::string head = "\"" + std::string(before, 'a') + "\\\"" + std::string(after, 'b');
            const std::string column = std::to_string(head.size() + 1);
            const std::string tail(40, 'c');
            EXPECT_EQ(Document::parse(head + "\\q" + tail + "\"").error(),
                      "invalid escape at line 1 column " + std::to_string(head.size() + 2));
            EXPECT_EQ(Document::parse(head + "\x01" + tail + "\"").error(),
                      "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                          column);
            EXPECT_EQ(Document::parse(head + "\\u12G4" + tail + "\"").error(),
                      "invalid escape at line 1 column " + std::to_string(head.size() + 5));
            EXPECT_EQ(Document::parse(head).error(),
                      "EOF while parsing a string at line 1 column " + std::to_string(head.size()));
            EXPECT_EQ(Document::parse(head + "\\").error(),
                      "EOF while parsing a string at line 1 column " + column);
            // The string itself closes where it should: the reader stops at the first byte after it.
            EXPECT_EQ(Document::parse(head + "\"" + tail).error(),
                      "trailing characters at line 1 column " + std::to_string(head.size() + 2));
        }
    }
}

} // namespace
