#pragma once
// JSON coding of the app's records with nlohmann::json (keeps integers exact, unlike QJsonDocument).
// - QString converts to/from a JSON string (UTF-8); reading anything else throws.
// - strict readers (requireString, requireNumber, ...): the member must be present, not null and of
//   the right JSON type, else DecodingError; optional readers: missing/null -> nullopt, wrong type
//   -> DecodingError. lenientString / lenientInt never fail (the provider's loosely typed members).
// - decode<T>(bytes) / encode(value) use the record's from_json / to_json (found by ADL).

#include "Marlune/platform/JsonDepth.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace nlohmann {
template <> struct adl_serializer<QString> {
    static void to_json(json &j, const QString &s) { j = s.toStdString(); }
    static void from_json(const json &j, QString &s) {
        s = QString::fromStdString(j.get_ref<const std::string &>());
    }
};
// std::optional<T>: null (or a missing member, via the optional readers) is nullopt.
template <class T> struct adl_serializer<std::optional<T>> {
    static void to_json(json &j, const std::optional<T> &v) {
        if (v)
            j = *v;
        else
            j = nullptr;
    }
    static void from_json(const json &j, std::optional<T> &v) {
        if (j.is_null())
            v.reset();
        else
            v = j.template get<T>();
    }
};
} // namespace nlohmann

namespace marlune::app {

using Json = nlohmann::json;

// A value that does not decode into the wanted record. what() names the member, never its value.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

QString requireString(const Json &object, const char *key);
double requireNumber(const Json &object, const char *key);
const Json &requireArray(const Json &object, const char *key);
const Json &requireObject(const Json &object, const char *key);
std::optional<QString> optionalString(const Json &object, const char *key);
std::optional<std::int64_t> optionalInt(const Json &object, const char *key);
// Throws DecodingError unless `value` is an object.
const Json &expectObject(const Json &value, const char *what);

// Text of a string, integer or floating-point member; nullopt for anything else (never throws).
std::optional<QString> lenientString(const Json &object, const char *key);
// Integer member, or a string of an optional sign and decimal digits in range, or a finite
// floating-point number truncated toward zero; nullopt otherwise (never throws).
std::optional<std::int64_t> lenientInt(const Json &object, const char *key);

// Parses without exceptions; nullopt when `bytes` is not JSON or nests deeper than kMaxNesting.
std::optional<Json> parse(const QByteArray &bytes);
// Parses, throwing DecodingError past kMaxNesting and nlohmann's parse_error when `bytes` is not
// JSON; for readers that report the parser's own message.
Json parseOrThrow(const QByteArray &bytes);
QByteArray dump(const Json &value);

} // namespace json

// Decodes a T from JSON text with T's from_json; nullopt on any failure.
template <class T> std::optional<T> decode(const QByteArray &bytes) {
    auto parsed = json::parse(bytes);
    if (!parsed) return std::nullopt;
    try {
        return parsed->template get<T>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

template <class T> QByteArray encode(const T &value) {
    Json j = value;
    return json::dump(j);
}

} // namespace marlune::app
