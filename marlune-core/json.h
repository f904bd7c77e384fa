#pragma once
// A small, fast JSON reader and writer for the core.
//
// The reader keeps every object member in document order (duplicates included), tells integers written
// as integers from numbers written with a fraction or exponent, and describes values the way shape
// errors quote them. The writer is compact and escapes only what JSON requires.

#include <cstdint>
#include <cstring>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlune::json {

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// Position of the first quotation mark, backslash or control character at or after from (text.size()
// when there is none): where a plain run of string content ends.
std::size_t find_string_stop(std::string_view text, std::size_t from);

// Whether two member names are equal. Names rarely share a length and a first byte, so those are
// tested before the bytes are compared.
inline bool same_key(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

class Document;

class Value {
public:
    Value() = default;

    Kind kind() const;
    bool is_null() const { return kind() == Kind::Null; }
    bool is_bool() const { return kind() == Kind::Bool; }
    bool is_number() const { return kind() == Kind::Number; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }

    bool as_bool() const;
    std::string_view as_string() const;
    // True for a number written without fraction or exponent that fits a signed or unsigned 64-bit integer.
    bool is_integer() const;
    std::optional<std::int64_t> as_i64() const;
    std::optional<std::uint64_t> as_u64() const;
    double as_double() const;

    // Elements of an array, or members of an object (duplicates counted).
    std::size_t size() const;

    // The last member with this name; a repeated member's last value wins.
    std::optional<Value> get(std::string_view key) const;
    // The first member name that occurs more than once, for readers that refuse repeated keys.
    std::optional<std::string_view> duplicate_key() const;

    // The value as shape errors quote it: null, boolean `true`, integer `3`, floating point `3.5`,
    // string "abc", sequence, map.
    std::string describe() const;

    struct Member;
    class Iterator;
    struct Range {
        Iterator begin() const;
        Iterator end() const;
        const Document *doc;
        std::uint32_t first;
    };
    Range items() const;   // array elements, in order
    Range members() const; // object members, in document order

private:
    friend class Document;
    friend class Iterator;
    Value(const Document *doc, std::uint32_t index) : doc_(doc), index_(index) {}
    const Document *doc_ = nullptr;
    std::uint32_t index_ = 0;
};

struct Value::Member {
    std::string_view key;
    Value value;
};

class Value::Iterator {
public:
    Iterator(const Document *doc, std::uint32_t index) : doc_(doc), index_(index) {}
    Member operator*() const;
    Iterator &operator++();
    bool operator==(const Iterator &other) const { return index_ == other.index_; }

private:
    const Document *doc_;
    std::uint32_t index_;
};

// A parsed JSON text. Strings without escapes point into the parsed text, so the text must outlive
// the document. The text must be valid UTF-8.
class Document {
public:
    // On failure ok() is false and error() describes the fault with its line and column.
    static Document parse(std::string_view text);

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    Value root() const { return Value(this, 0); }

    static constexpr std::uint32_t kNone = UINT32_MAX;
    static constexpr int kMaxDepth = 128;

private:
    friend class Value;
    friend class Value::Iterator;
    friend class Parser;

    enum class NumberForm : std::uint8_t { Unsigned, Signed, Float };
    // Kept small: a params text of a few hundred bytes makes a few dozen nodes per call.
    struct Node {
        const char *key_data = nullptr;
        const char *text_data = nullptr; // decoded string, or the number as written
        union {
            std::uint64_t u;
            std::int64_t i;
            double d;
        } number{};
        std::uint32_t key_size = 0;
        std::uint32_t text_size = 0;
        std::uint32_t first = kNone; // first child
        std::uint32_t next = kNone;  // next sibling
        std::uint32_t count = 0;
        Kind kind = Kind::Null;
        NumberForm form = NumberForm::Unsigned;
        bool boolean = false;

        std::string_view key() const { return {key_data, key_size}; }
        std::string_view text() const { return {text_data, text_size}; }
        void set_key(std::string_view k) {
            key_data = k.data();
            key_size = static_cast<std::uint32_t>(k.size());
        }
        void set_text(std::string_view t) {
            text_data = t.data();
            text_size = static_cast<std::uint32_t>(t.size());
        }
    };

    std::vector<Node> nodes_;
    std::forward_list<std::string> unescaped_; // strings with escapes, decoded; addresses stay put
    std::string error_;
};

// Compact JSON output. Object members are written in the order the caller gives them.
class Writer {
public:
    Writer() { out_.reserve(256); }

    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void uinteger(std::uint64_t value);
    // A number already in its final written form.
    void raw_number(std::string_view text);
    void string(std::string_view value);
    void begin_object();
    void key(std::string_view name);
    void end_object();
    void begin_array();
    void end_array();

    void reserve(std::size_t bytes) { out_.reserve(bytes); }
    std::string take() { return std::move(out_); }
    const std::string &str() const { return out_; }

    // Appends a quoted, escaped JSON string.
    static void append_string(std::string &out, std::string_view value);
    // From this length on, strings are sized before they are escaped.
    static constexpr std::size_t kLongString = 256;

private:
    void separate();
    void open();
    std::string out_;
    // Bit d set: the container open at depth d has no element yet. Results nest far less than 64 deep.
    std::uint64_t empty_bits_ = 0;
    int depth_ = 0;
    bool after_key_ = false;
};

inline Kind Value::kind() const {
    return doc_->nodes_[index_].kind;
}
inline bool Value::as_bool() const {
    return doc_->nodes_[index_].boolean;
}
inline std::string_view Value::as_string() const {
    return doc_->nodes_[index_].text();
}
inline std::size_t Value::size() const {
    return doc_->nodes_[index_].count;
}

} // namespace marlune::json
