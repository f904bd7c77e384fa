/*
 * Reads typed members out of parsed JSON objects and turns bytes into JSON and back. The strict
 * and optional readers go through two file-local lookups that treat a null member as a missing
 * one, and a misfit ends in a DecodingError. The lenient readers do their own lookup and convert
 * what they can. Both parsing functions check the nesting depth before the parser sees the bytes.
 */
#include "Marlune/model/JsonCoding.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace marlune::app::json {

namespace {

[[noreturn]] void fail(const char *key, const char *what) {
    throw DecodingError(std::string("member \"") + key + "\" " + what);
}

// The result refers into `object`, as do those of requireArray and requireObject, so it must not
// outlive it.
const Json &member(const Json &object, const char *key) {
    if (!object.is_object()) throw DecodingError("expected an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) fail(key, "is missing");
    return *it;
}

const Json *optionalMember(const Json &object, const char *key) {
    if (!object.is_object()) throw DecodingError("expected an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

} // namespace

QString requireString(const Json &object, const char *key) {
    const Json &v = member(object, key);
    if (!v.is_string()) fail(key, "is not a string");
    return QString::fromStdString(v.get_ref<const std::string &>());
}

// Integers pass too, but a double holds each integer exactly only up to 2^53: 9007199254740993
// reads as 9007199254740992.
double requireNumber(const Json &object, const char *key) {
    const Json &v = member(object, key);
    if (!v.is_number()) fail(key, "is not a number");
    return v.get<double>();
}

const Json &requireArray(const Json &object, const char *key) {
    const Json &v = member(object, key);
    if (!v.is_array()) fail(key, "is not an array");
    return v;
}

const Json &requireObject(const Json &object, const char *key) {
    const Json &v = member(object, key);
    if (!v.is_object()) fail(key, "is not an object");
    return v;
}

std::optional<QString> optionalString(const Json &object, const char *key) {
    const Json *v = optionalMember(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) fail(key, "is not a string");
    return QString::fromStdString(v->get_ref<const std::string &>());
}

std::optional<std::int64_t> optionalInt(const Json &object, const char *key) {
    const Json *v = optionalMember(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) {
        // is_number_integer() is true for unsigned values as well, and without this check
        // 9223372036854775808 would come out negative.
        if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            fail(key, "is out of range");
        return v->get<std::int64_t>();
    }
    fail(key, "is not an integer");
}

const Json &expectObject(const Json &value, const char *what) {
    if (!value.is_object()) throw DecodingError(std::string(what) + " is not an object");
    return value;
}

std::optional<QString> lenientString(const Json &object, const char *key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_string()) return QString::fromStdString(it->get_ref<const std::string &>());
    // Must precede the signed test, which unsigned values also pass: 18446744073709551615 would
    // otherwise read as "-1".
    if (it->is_number_unsigned()) return QString::number(it->get<std::uint64_t>());
    if (it->is_number_integer()) return QString::number(it->get<std::int64_t>());
    if (it->is_number_float()) {
        // The upper bound below is exclusive because 2^63 is a double but INT64_MAX is not, and
        // casting 2^63 to a signed 64-bit integer is undefined.
        const double d = it->get<double>();
        // A whole number that fits 64 bits reads as an integer ("7", "100000000"), as a provider
        // that writes 7.0 means the id 7.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return QString::number(std::int64_t(d));
        // Otherwise the shortest text that reads back as the same number: 7.5 -> "7.5".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    return std::nullopt;
}

std::optional<std::int64_t> lenientInt(const Json &object, const char *key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > std::uint64_t(INT64_MAX)) return std::nullopt;
        return std::int64_t(u);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_string()) {
        const std::string &s = it->get_ref<const std::string &>();
        std::size_t i = 0;
        bool negative = false;
        // The sign is compared, then stepped over. An empty text or a lone sign leaves no digits
        // and gives nullopt, and so does a space anywhere.
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        if (i == s.size()) return std::nullopt;
        // Accumulate negatively so INT64_MIN fits.
        std::int64_t value = 0;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            const int digit = s[i] - '0';
            // Tested before multiplying, since signed overflow is undefined. Division truncates
            // toward zero, so after -922337203685477580 the digit 8 passes and gives INT64_MIN,
            // while 9 makes the limit -922337203685477579 and is refused.
            if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
            value = value * 10 - digit;
        }
        if (!negative) {
            // INT64_MIN has no positive counterpart, so "9223372036854775808" without a minus is
            // out of range.
            if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
            value = -value;
        }
        return value;
    }
    if (it->is_number_float()) {
        const double d = std::trunc(it->get<double>());
        // Not finite or outside the signed 64-bit range: unreadable, like any other odd value.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return std::int64_t(d);
    }
    return std::nullopt;
}

std::optional<Json> parse(const QByteArray &bytes) {
    if (nestsDeeperThan(bytes)) return std::nullopt;
    // No callback and no exceptions: bad text gives a discarded value instead.
    Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

// The parser's parse_error is not a DecodingError, so a caller that wants both must catch
// std::exception or name each.
Json parseOrThrow(const QByteArray &bytes) {
    if (nestsDeeperThan(bytes)) throw DecodingError("JSON nested too deeply");
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

// The indent of -1 gives compact text on one line, and `false` keeps non-ASCII characters as UTF-8
// instead of escaping them.
QByteArray dump(const Json &value) {
    // Invalid UTF-8 in a text would make dump() throw; replace it instead.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace marlune::app::json
