#include "marlune-core/json.h"

#include "marlune-core/text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "the string scanner reads words little-endian");

namespace marlune::json {

namespace {

// High bit set in every byte of v that is a quotation mark, a backslash or a control character: the
// bytes that end a plain run of string content. Borrows only run upwards, so the lowest flagged byte
// is always a true one.
std::uint64_t stop_mask(std::uint64_t v) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto zero_bytes = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t below_space = (v - ones * 0x20) & ~v & highs;
    return below_space | zero_bytes(v ^ (ones * '"')) | zero_bytes(v ^ (ones * '\\'));
}

constexpr auto kStop = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = true;
    t['"'] = t['\\'] = true;
    return t;
}();

#if defined(__SSE2__)
// Bit i set when byte i of the sixteen at p is a stop byte.
[[gnu::always_inline]] inline unsigned stop_bits16(const char *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)));
}
#endif

// What a one-character escape stands for (\\" \\\\ \\/ \\b \\f \\n \\r \\t); 0 for \\u and invalid escapes.
constexpr auto kSimpleEscape = [] {
    std::array<char, 256> t{};
    t['"'] = '"';
    t['\\'] = '\\';
    t['/'] = '/';
    t['b'] = '\b';
    t['f'] = '\f';
    t['n'] = '\n';
    t['r'] = '\r';
    t['t'] = '\t';
    return t;
}();

// The position of the next stop byte at or after from, sixteen or eight bytes at a time. Inlined:
// most runs are short, and a call would cost as much as the scan.
[[gnu::always_inline]] inline std::size_t plain_run(std::string_view text, std::size_t from) {
    const char *p = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    while (n - from >= 16) {
        if (const unsigned bits = stop_bits16(p + from)) return from + std::countr_zero(bits);
        from += 16;
    }
#endif
    while (n - from >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p + from, 8);
        if (const std::uint64_t mask = stop_mask(word)) return from + (std::countr_zero(mask) >> 3);
        from += 8;
    }
    if (from < n && n >= 8) {
        // The last eight bytes in one word, its bytes before from made plain: a byte loop over a short
        // tail costs a mispredicted branch for nearly every short string.
        std::uint64_t word;
        std::memcpy(&word, p + n - 8, 8);
        const std::uint64_t before = (std::uint64_t{1} << ((from - (n - 8)) * 8)) - 1;
        word = (word & ~before) | (0x6161616161616161ULL & before);
        if (const std::uint64_t mask = stop_mask(word)) return n - 8 + (std::countr_zero(mask) >> 3);
        return n;
    }
    while (from < n && !kStop[static_cast<unsigned char>(p[from])])
        ++from;
    return from;
}

} // namespace

std::size_t find_string_stop(std::string_view text, std::size_t from) {
    return plain_run(text, from);
}

// ---------------------------------------------------------------------------------------------------
// Reading

class Parser {
public:
    Parser(std::string_view text, Document &doc) : text_(text), doc_(doc) {}

    void run() {
        // Small texts (params) get room for every node; large bodies about one node per twenty bytes,
        // which spares the copies of a growing array without reserving many times the text.
        doc_.nodes_.reserve(std::max(std::min<std::size_t>(text_.size() / 6 + 8, 4096), text_.size() / 20));
        skip_space();
        if (pos_ >= text_.size()) {
            fail("EOF while parsing a value");
            return;
        }
        if (!value(0)) return;
        skip_space();
        if (pos_ < text_.size()) fail("trailing characters");
    }

private:
    using Node = Document::Node;

    [[gnu::cold, gnu::noinline]] bool fail(const char *what) {
        if (!doc_.error_.empty()) return false;
        std::size_t line = 1, column = 0;
        const std::size_t end = std::min(pos_ + 1, text_.size());
        for (std::size_t i = 0; i < end; ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        doc_.error_ =
            std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(column);
        return false;
    }

    void skip_space() {
        const std::size_t n = text_.size();
        while (pos_ < n && static_cast<unsigned char>(text_[pos_]) <= ' ') {
            const char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
            ++pos_;
        }
    }

    std::uint32_t add(Kind kind) {
        doc_.nodes_.emplace_back();
        doc_.nodes_.back().kind = kind;
        return static_cast<std::uint32_t>(doc_.nodes_.size() - 1);
    }

    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) {
            // Point at the first byte that differs.
            std::size_t i = 0;
            while (pos_ + i < text_.size() && i < word.size() && text_[pos_ + i] == word[i])
                ++i;
            pos_ += i;
            return fail(pos_ >= text_.size() ? "EOF while parsing a value" : "expected ident");
        }
        pos_ += word.size();
        return true;
    }

    bool value(int depth) {
        if (pos_ >= text_.size()) return fail("EOF while parsing a value");
        switch (text_[pos_]) {
        case 'n': {
            if (!literal("null")) return false;
            add(Kind::Null);
            return true;
        }
        case 't':
        case 'f': {
            const bool v = text_[pos_] == 't';
            if (!literal(v ? "true" : "false")) return false;
            doc_.nodes_[add(Kind::Bool)].boolean = v;
            return true;
        }
        case '"': {
            std::string_view s;
            if (!string(s)) return false;
            doc_.nodes_[add(Kind::String)].set_text(s);
            return true;
        }
        case '[':
            return array(depth + 1);
        case '{':
            return object(depth + 1);
        default:
            if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9')) return number();
            return fail("expected value");
        }
    }

    bool array(int depth) {
        if (depth > Document::kMaxDepth) return fail("recursion limit exceeded");
        const std::uint32_t self = add(Kind::Array);
        ++pos_;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return true;
        }
        std::uint32_t last = Document::kNone;
        std::uint32_t count = 0;
        for (;;) {
            skip_space();
            const auto child = static_cast<std::uint32_t>(doc_.nodes_.size());
            if (!value(depth)) return false;
            link(self, last, child);
            last = child;
            ++count;
            skip_space();
            if (pos_ >= text_.size()) return fail("EOF while parsing a list");
            if (text_[pos_] == ',') {
                ++pos_;
                skip_space();
                if (pos_ < text_.size() && text_[pos_] == ']') return fail("trailing comma");
                continue;
            }
            if (text_[pos_] == ']') {
                ++pos_;
                break;
            }
            return fail("expected `,` or `]`");
        }
        doc_.nodes_[self].count = count;
        return true;
    }

    bool object(int depth) {
        if (depth > Document::kMaxDepth) return fail("recursion limit exceeded");
        const std::uint32_t self = add(Kind::Object);
        ++pos_;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return true;
        }
        std::uint32_t last = Document::kNone;
        std::uint32_t count = 0;
        for (;;) {
            skip_space();
            if (pos_ >= text_.size()) return fail("EOF while parsing an object");
            if (text_[pos_] != '"') return fail("key must be a string");
            std::string_view key;
            if (!string(key)) return false;
            skip_space();
            if (pos_ >= text_.size()) return fail("EOF while parsing an object");
            if (text_[pos_] != ':') return fail("expected `:`");
            ++pos_;
            skip_space();
            const auto child = static_cast<std::uint32_t>(doc_.nodes_.size());
            if (!value(depth)) return false;
            doc_.nodes_[child].set_key(key);
            link(self, last, child);
            last = child;
            ++count;
            skip_space();
            if (pos_ >= text_.size()) return fail("EOF while parsing an object");
            if (text_[pos_] == ',') {
                ++pos_;
                skip_space();
                if (pos_ < text_.size() && text_[pos_] == '}') return fail("trailing comma");
                continue;
            }
            if (text_[pos_] == '}') {
                ++pos_;
                break;
            }
            return fail("expected `,` or `}`");
        }
        doc_.nodes_[self].count = count;
        return true;
    }

    void link(std::uint32_t parent, std::uint32_t last, std::uint32_t child) {
        if (last == Document::kNone)
            doc_.nodes_[parent].first = child;
        else
            doc_.nodes_[last].next = child;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(std::uint32_t &out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            if (pos_ >= text_.size()) return fail("EOF while parsing a string");
            const int h = hex(text_[pos_]);
            if (h < 0) return fail("invalid escape");
            out = out * 16 + static_cast<std::uint32_t>(h);
            ++pos_;
        }
        return true;
    }

    // Reads a string starting at the opening quote. Without escapes the result points into the text.
    bool string(std::string_view &out) {
        const std::size_t start = ++pos_;
        pos_ = plain_run(text_, pos_);
        if (pos_ >= text_.size()) return fail("EOF while parsing a string");
        if (text_[pos_] == '"') {
            out = text_.substr(start, pos_ - start);
            ++pos_;
            return true;
        }
        if (text_[pos_] != '\\')
            return fail("control character (\\u0000-\\u001F) found while parsing a string");

        return escaped_string(start, out);
    }

    static constexpr std::size_t kSizeToEndAfter = std::size_t{1} << 16;

    // Where the string that holds `from` ends: its closing quotation mark (one not escaped), or the
    // end of the text.
    std::size_t raw_string_end(std::size_t from) const {
        const char *src = text_.data();
        const std::size_t n = text_.size();
        while (from < n) {
            const void *quote = std::memchr(src + from, '"', n - from);
            if (!quote) return n;
            const auto at = static_cast<std::size_t>(static_cast<const char *>(quote) - src);
            std::size_t backslashes = 0;
            while (backslashes < at - from && src[at - 1 - backslashes] == '\\')
                ++backslashes;
            // An odd run before it escapes it; a run that reaches `from` may continue before it, but
            // `from` is never inside an escape, so the run is whole.
            if (backslashes % 2 == 0) return at;
            from = at + 1;
        }
        return n;
    }

    // The rest of a string from its first escape at pos_. Decoded through a raw cursor into a buffer that
    // grows by doubling: a body sent as a string has an escape every few bytes, and appending each piece
    // to a std::string costs several times the copy.
    bool escaped_string(std::size_t start, std::string_view &out) {
        const char *src = text_.data();
        const std::size_t n = text_.size();
        std::size_t i = pos_;
        std::string &buf = doc_.unescaped_.emplace_front();
        std::size_t len = i - start;
        buf.resize(2 * len + 64);
        // The buffer's address and size live in locals: stores through a char pointer could alias the
        // string's own fields, which would otherwise be reloaded after every byte written.
        char *dst = buf.data();
        std::size_t cap = buf.size();
        std::memcpy(dst, src + start, len);
        bool sized_to_end = false;
        const auto room = [&](std::size_t k) {
            if (cap - len < k) {
                std::size_t want = std::max(2 * cap, len + k);
                if (!sized_to_end && want > kSizeToEndAfter) {
                    // A long string (a whole playlist body): find its end once and make room for all of
                    // it, instead of doubling, where every step copies everything so far into fresh pages.
                    // The rest decodes to at most as many bytes as it has in the text.
                    sized_to_end = true;
                    want = std::max(want, len + (raw_string_end(i) - i) + k);
                }
                buf.resize(want);
                dst = buf.data();
                cap = buf.size();
            }
        };
        for (;;) {
#if defined(__SSE2__)
            // Sixteen bytes at a time while the next sixteen are in the text too. The escapes of a block
            // are all found from its masks, so finding one does not wait on the one before it; pieces
            // are copied sixteen bytes at a time and only their plain part is kept.
            const auto copy16 = [&](std::size_t from) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + len),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + from)));
            };
            while (n - i >= 32) {
                room(48);
                const unsigned backslashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i)), _mm_set1_epi8('\\'))));
                unsigned stops = stop_bits16(src + i);
                std::size_t at = 0; // bytes of the block already taken
                bool other_stop = false;
                while (stops) {
                    const auto k = static_cast<std::size_t>(std::countr_zero(stops));
                    copy16(i + at);
                    len += k - at;
                    at = k;
                    // A quotation mark, control character or \u escape ends the block's fast path.
                    if (!(backslashes >> k & 1)) {
                        other_stop = true;
                        break;
                    }
                    const char decoded = kSimpleEscape[static_cast<unsigned char>(src[i + k + 1])];
                    if (!decoded) {
                        other_stop = true;
                        break;
                    }
                    dst[len++] = decoded;
                    at = k + 2;
                    stops &= ~(3u << k); // the escaped character is no stop of its own
                }
                if (other_stop) {
                    i += at;
                    break;
                }
                if (at < 16) {
                    copy16(i + at);
                    len += 16 - at;
                    at = 16;
                }
                i += at;
            }
#endif
            const std::size_t run = plain_run(text_, i);
            room(run - i + 32);
            std::memcpy(dst + len, src + i, run - i);
            len += run - i;
            i = run;
            // src[i] is a stop byte, or the text ended.
            if (i >= n) {
                pos_ = i;
                return fail("EOF while parsing a string");
            }
            if (src[i] == '"') {
                pos_ = i + 1;
                buf.resize(len);
                out = buf;
                return true;
            }
            if (src[i] != '\\') {
                pos_ = i;
                return fail("control character (\\u0000-\\u001F) found while parsing a string");
            }
            if (i + 1 >= n) {
                pos_ = i + 1;
                return fail("EOF while parsing a string");
            }
            const char e = src[i + 1];
            i += 2;
            if (const char decoded = kSimpleEscape[static_cast<unsigned char>(e)]) {
                dst[len++] = decoded;
            } else if (e == 'u') {
                pos_ = i;
                buf.resize(len);
                if (!unicode_escape(buf)) return false;
                i = pos_;
                len = buf.size();
                buf.resize(len + 64);
                dst = buf.data();
                cap = buf.size();
            } else {
                pos_ = i - 1;
                return fail("invalid escape");
            }
        }
    }

    // A \u escape after its "\u" at pos_, appended to buf.
    bool unicode_escape(std::string &buf) {
        std::uint32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
                return fail("unexpected end of hex escape");
            pos_ += 2;
            std::uint32_t low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        text::append_utf8(buf, cp);
        return true;
    }

    bool digits() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
            ++pos_;
        return pos_ > start;
    }

    bool number() {
        const std::size_t start = pos_;
        const bool negative = text_[pos_] == '-';
        if (negative) ++pos_;
        if (pos_ >= text_.size()) return fail("EOF while parsing a value");
        if (text_[pos_] == '0') {
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                return fail("invalid number");
        } else if (!digits()) {
            return fail("invalid number");
        }
        bool integral = true;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            integral = false;
            ++pos_;
            if (!digits()) return fail(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!digits()) return fail(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number");
        }
        const std::string_view lexeme = text_.substr(start, pos_ - start);
        Node &node = doc_.nodes_[add(Kind::Number)];
        node.set_text(lexeme);
        if (integral) {
            const char *first = lexeme.data();
            const char *last = first + lexeme.size();
            if (negative) {
                std::int64_t v;
                if (std::from_chars(first, last, v).ec == std::errc()) {
                    node.form = Document::NumberForm::Signed;
                    node.number.i = v;
                    return true;
                }
            } else {
                std::uint64_t v;
                if (std::from_chars(first, last, v).ec == std::errc()) {
                    node.form = Document::NumberForm::Unsigned;
                    node.number.u = v;
                    return true;
                }
            }
            // Too large for 64 bits: kept as a floating-point number.
        }
        double d = 0;
        const auto result = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), d);
        if (result.ec != std::errc() || !std::isfinite(d)) {
            pos_ = start;
            return fail("number out of range");
        }
        node.form = Document::NumberForm::Float;
        node.number.d = d;
        return true;
    }

    std::string_view text_;
    Document &doc_;
    std::size_t pos_ = 0;
};

Document Document::parse(std::string_view text) {
    Document doc;
    Parser(text, doc).run();
    if (!doc.error_.empty()) doc.nodes_.clear();
    return doc;
}

bool Value::is_integer() const {
    const auto &n = doc_->nodes_[index_];
    return n.kind == Kind::Number && n.form != Document::NumberForm::Float;
}

std::optional<std::int64_t> Value::as_i64() const {
    const auto &n = doc_->nodes_[index_];
    if (n.kind != Kind::Number) return std::nullopt;
    if (n.form == Document::NumberForm::Signed) return n.number.i;
    if (n.form == Document::NumberForm::Unsigned && n.number.u <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(n.number.u);
    return std::nullopt;
}

std::optional<std::uint64_t> Value::as_u64() const {
    const auto &n = doc_->nodes_[index_];
    if (n.kind != Kind::Number) return std::nullopt;
    if (n.form == Document::NumberForm::Unsigned) return n.number.u;
    if (n.form == Document::NumberForm::Signed && n.number.i >= 0)
        return static_cast<std::uint64_t>(n.number.i);
    return std::nullopt;
}

double Value::as_double() const {
    const auto &n = doc_->nodes_[index_];
    switch (n.form) {
    case Document::NumberForm::Unsigned:
        return static_cast<double>(n.number.u);
    case Document::NumberForm::Signed:
        return static_cast<double>(n.number.i);
    case Document::NumberForm::Float:
        return n.number.d;
    }
    return 0;
}

std::optional<Value> Value::get(std::string_view key) const {
    const auto &nodes = doc_->nodes_;
    std::uint32_t found = Document::kNone;
    for (std::uint32_t i = nodes[index_].first; i != Document::kNone; i = nodes[i].next) {
        if (same_key(nodes[i].key(), key)) found = i;
    }
    if (found == Document::kNone) return std::nullopt;
    return Value(doc_, found);
}

std::optional<std::string_view> Value::duplicate_key() const {
    const auto &nodes = doc_->nodes_;
    for (std::uint32_t i = nodes[index_].first; i != Document::kNone; i = nodes[i].next)
        for (std::uint32_t j = nodes[i].next; j != Document::kNone; j = nodes[j].next)
            if (nodes[i].key() == nodes[j].key()) return nodes[i].key();
    return std::nullopt;
}

std::string Value::describe() const {
    const auto &n = doc_->nodes_[index_];
    switch (n.kind) {
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return n.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Number:
        if (n.form == Document::NumberForm::Float) {
            std::string t(n.text());
            return "floating point `" + t + "`";
        }
        return "integer `" + std::string(n.text()) + "`";
    case Kind::String: {
        std::string out = "string ";
        Writer::append_string(out, n.text());
        return out;
    }
    case Kind::Array:
        return "sequence";
    case Kind::Object:
        return "map";
    }
    return "value";
}

Value::Range Value::items() const {
    return Range{doc_, doc_->nodes_[index_].first};
}
Value::Range Value::members() const {
    return Range{doc_, doc_->nodes_[index_].first};
}
Value::Iterator Value::Range::begin() const {
    return Iterator(doc, first);
}
Value::Iterator Value::Range::end() const {
    return Iterator(doc, Document::kNone);
}

Value::Member Value::Iterator::operator*() const {
    return Member{doc_->nodes_[index_].key(), Value(doc_, index_)};
}

Value::Iterator &Value::Iterator::operator++() {
    index_ = doc_->nodes_[index_].next;
    return *this;
}

// ---------------------------------------------------------------------------------------------------
// Writing

namespace {

// How many bytes a byte of a string takes once escaped.
constexpr auto kEscapedLength = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(1);
    for (int c = 0; c < 0x20; ++c)
        t[c] = 6;
    for (const unsigned char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'})
        t[c] = 2;
    return t;
}();

// The letter after the backslash of a two-byte escape; 0 for bytes written as \u00XX or as they are.
constexpr auto kEscapeLetter = [] {
    std::array<char, 256> t{};
    t['"'] = '"';
    t['\\'] = '\\';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    return t;
}();

// The escape of a stop byte at dst; the position after it.
[[gnu::always_inline]] inline char *put_escape(char *dst, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    dst[0] = '\\';
    if (const char letter = kEscapeLetter[c]) {
        dst[1] = letter;
        return dst + 2;
    }
    std::memcpy(dst + 1, "u00", 3);
    dst[4] = kHex[c >> 4];
    dst[5] = kHex[c & 0xF];
    return dst + 6;
}

// A long string (a cached channel list stored as text has an escape every few bytes): its exact
// escaped size first, then one pass through a raw cursor instead of an append per piece. Pieces are
// copied sixteen bytes at a time into slack at the end, which is cut off afterwards.
void append_long_string(std::string &out, std::string_view value) {
    const char *src = value.data();
    const std::size_t n = value.size();
    std::size_t size = n + 2;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; n - i >= 16; i += 16)
        for (unsigned bits = stop_bits16(src + i); bits; bits &= bits - 1)
            size += kEscapedLength[static_cast<unsigned char>(src[i + std::countr_zero(bits)])] - 1;
#endif
    for (; i < n; ++i)
        size += kEscapedLength[static_cast<unsigned char>(src[i])] - 1;

    constexpr std::size_t kSlack = 16;
    const std::size_t at = out.size();
    out.resize(at + size + kSlack);
    char *dst = out.data() + at;
    *dst++ = '"';
    i = 0;
#if defined(__SSE2__)
    const auto copy16 = [](char *to, const char *from) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
    };
    // While a whole sixteen bytes can be read from any piece start of the block.
    for (; n - i >= 32; i += 16) {
        std::size_t from = 0;
        for (unsigned bits = stop_bits16(src + i); bits; bits &= bits - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(bits));
            copy16(dst, src + i + from);
            dst = put_escape(dst + (k - from), static_cast<unsigned char>(src[i + k]));
            from = k + 1;
        }
        copy16(dst, src + i + from);
        dst += 16 - from;
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(src[i]);
        if (kEscapedLength[c] == 1)
            *dst++ = static_cast<char>(c);
        else
            dst = put_escape(dst, c);
    }
    *dst = '"';
    out.resize(at + size);
}

} // namespace

void Writer::append_string(std::string &out, std::string_view value) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (value.size() >= kLongString) {
        append_long_string(out, value);
        return;
    }
    out += '"';
    std::size_t i = 0;
    for (;;) {
        const std::size_t stop = plain_run(value, i);
        out.append(value.data() + i, stop - i);
        if (stop >= value.size()) break;
        const auto c = static_cast<unsigned char>(value[stop]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
        i = stop + 1;
    }
    out += '"';
}

void Writer::separate() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (depth_ == 0) return;
    const std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
    if (empty_bits_ & bit)
        empty_bits_ &= ~bit;
    else
        out_ += ',';
}

void Writer::null() {
    separate();
    out_ += "null";
}

void Writer::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
}

void Writer::integer(std::int64_t value) {
    separate();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, r.ptr);
}

void Writer::uinteger(std::uint64_t value) {
    separate();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, r.ptr);
}

void Writer::raw_number(std::string_view text) {
    separate();
    out_ += text;
}

void Writer::string(std::string_view value) {
    separate();
    append_string(out_, value);
}

void Writer::begin_object() {
    separate();
    out_ += '{';
    open();
}

void Writer::key(std::string_view name) {
    separate();
    append_string(out_, name);
    out_ += ':';
    after_key_ = true;
}

void Writer::open() {
    if (depth_ == 64) throw std::length_error("JSON output nested too deeply");
    empty_bits_ |= std::uint64_t{1} << depth_++;
}

void Writer::end_object() {
    --depth_;
    out_ += '}';
}

void Writer::begin_array() {
    separate();
    out_ += '[';
    open();
}

void Writer::end_array() {
    --depth_;
    out_ += ']';
}

} // namespace marlune::json
