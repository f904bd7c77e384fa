#pragma once
// A one-pass reader from params text straight into a record, for the methods asked on every redraw.
//
// It accepts only the plain, common form: an object of known members read once each, strings without
// escapes, integers written as integers. On anything else (a syntax or shape fault, a repeated member,
// an escape, the array form, deep nesting) it gives up and the caller takes the full reader, which
// gives the exact answer and message. What it accepts it reads exactly as the full reader would.

#include "marlune-core/json.h"
#include "marlune-ffi/records_io.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace marlune::ffi {

class FastReader {
public:
    explicit FastReader(std::string_view text) : text_(text) {}

    // Reads the whole text as one record; false means "take the full reader".
    template <class T> bool read_document(T &out) {
        skip_space();
        if (!read_record(out, 0)) return false;
        skip_space();
        return pos_ == text_.size();
    }

private:
    static constexpr int kMaxDepth = 16;

    void skip_space() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
            ++pos_;
        }
    }

    bool eat(char c) {
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool peek(char c) {
        skip_space();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    // A string without escapes or control characters.
    bool plain_string(std::string_view &out) {
        if (!eat('"')) return false;
        const std::size_t start = pos_;
        pos_ = json::find_string_stop(text_, pos_);
        if (pos_ >= text_.size() || text_[pos_] != '"') return false;
        out = text_.substr(start, pos_ - start);
        ++pos_;
        return true;
    }

    bool literal(std::string_view word) {
        skip_space();
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // An integer as JSON writes it: -?(0|[1-9][0-9]*), with no fraction or exponent after it.
    bool integer_lexeme(std::string_view &out) {
        skip_space();
        const std::size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return false;
        if (text_[pos_] == '0') {
            ++pos_;
        } else {
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                ++pos_;
        }
        if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E' ||
                                    (text_[pos_] >= '0' && text_[pos_] <= '9')))
            return false;
        out = text_.substr(start, pos_ - start);
        return true;
    }

    // Checks and skips a value of a member the record does not know.
    bool skip_value(int depth) {
        if (depth > kMaxDepth) return false;
        skip_space();
        if (pos_ >= text_.size()) return false;
        switch (text_[pos_]) {
        case '"': {
            std::string_view s;
            return plain_string(s);
        }
        case 'n':
            return literal("null");
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case '[': {
            ++pos_;
            if (eat(']')) return true;
            do {
                if (!skip_value(depth + 1)) return false;
            } while (eat(','));
            return eat(']');
        }
        case '{': {
            ++pos_;
            if (eat('}')) return true;
            do {
                std::string_view key;
                if (!plain_string(key) || !eat(':') || !skip_value(depth + 1)) return false;
            } while (eat(','));
            return eat('}');
        }
        default: {
            std::string_view number;
            return integer_lexeme(number);
        }
        }
    }

    template <class T> bool read_value(T &out, int depth) {
        if constexpr (std::is_same_v<T, std::string>) {
            std::string_view s;
            if (!plain_string(s)) return false;
            out.assign(s);
            return true;
        } else if constexpr (std::is_same_v<T, bool>) {
            if (literal("true")) return out = true, true;
            if (literal("false")) return out = false, true;
            return false;
        } else if constexpr (std::is_integral_v<T>) {
            std::string_view lexeme;
            if (!integer_lexeme(lexeme)) return false;
            const auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), out);
            return r.ec == std::errc() && r.ptr == lexeme.data() + lexeme.size();
        } else if constexpr (detail::is_optional<T>::value) {
            if (peek('n')) {
                if (!literal("null")) return false;
                out.reset();
                return true;
            }
            return read_value(out.emplace(), depth);
        } else if constexpr (detail::is_vector<T>::value) {
            if (!eat('[')) return false;
            out.clear();
            if (eat(']')) return true;
            do {
                if (!read_value(out.emplace_back(), depth + 1)) return false;
            } while (eat(','));
            return eat(']');
        } else {
            return read_record(out, depth + 1);
        }
    }

    template <class T> bool read_record(T &out, int depth) {
        if (depth > kMaxDepth || !eat('{')) return false;
        constexpr auto &fields = Record<T>::fields;
        constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
        static_assert(count <= 32);
        std::uint32_t seen = 0;
        if (eat('}')) return true;
        do {
            std::string_view key;
            if (!plain_string(key) || !eat(':')) return false;
            std::size_t i = 0;
            int matched = -1;
            bool ok = true;
            std::apply(
                [&](const auto &...f) {
                    ((matched < 0 && json::same_key(key, f.name)
                          ? (matched = static_cast<int>(i), ok = read_field(out.*(f.member), seen, i, depth),
                             0)
                          : 0,
                      ++i),
                     ...);
                },
                fields);
            if (matched < 0) ok = skip_value(depth + 1);
            if (!ok) return false;
        } while (eat(','));
        return eat('}');
    }

    template <class M> bool read_field(M &member, std::uint32_t &seen, std::size_t index, int depth) {
        const std::uint32_t bit = std::uint32_t{1} << index;
        if (seen & bit) return false; // repeated member: the full reader keeps the last one
        seen |= bit;
        return read_value(member, depth);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace marlune::ffi
