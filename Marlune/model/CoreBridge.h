#pragma once
// The app's one path into the core (marlune_dispatch). Synchronous, callable from any thread, no
// locks, no state. call() returns the answer's bytes or throws CoreError; typedCall<R>() encodes
// the params with nlohmann (to_json) and decodes R from the answer (from_json) and throws the
// encoder's / decoder's exception or CoreError unchanged. Text-map params and plain text answers
// take a short path that gives the same bytes and values without a JSON tree.
//
//   QString slug = CoreBridge::typedCall<QString>("channel.xmSlug", StringMap{{"name", name}});
//   auto track = CoreBridge::typedCall<std::optional<ResolvedTrack>>("track.resolve", params);

#include "Marlune/model/JsonCoding.h"

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace marlune::app {

// {"name": "..."} style params: keys in the order given, no heap for a few short keys.
class StringMap {
public:
    using value_type = std::pair<std::string, QString>;
    StringMap() = default;
    StringMap(std::initializer_list<value_type> items) : items_(items) {}
    QString &operator[](std::string_view key);
    const value_type *begin() const { return items_.begin(); }
    const value_type *end() const { return items_.end(); }
    qsizetype size() const { return items_.size(); }

private:
    QVarLengthArray<value_type, 3> items_;
};
void to_json(Json &j, const StringMap &params);

namespace CoreBridge {

class CoreError : public std::exception {
public:
    CoreError(QString message, int code, QString variant);
    QString message;
    int code;
    QString variant; // "InvalidParams", "MethodNotFound", "Panic", or "Unknown"
    const char *what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

// The entry points used; tests swap in a fake to simulate null answers or odd error texts.
struct EntryPoints {
    char *(*dispatch)(const char *method, const char *params, std::int32_t *code);
    void (*freeString)(char *answer);
};
EntryPoints defaultEntryPoints();
void setEntryPointsForTesting(const EntryPoints &entry);

QByteArray call(const char *method, const QByteArray &params);

namespace detail {

// The core's answer text, released when this goes out of scope. dispatch() throws CoreError for
// every failure, exactly as call() does.
class Answer {
public:
    Answer(char *text, void (*release)(char *)) : text_(text), release_(release) {}
    Answer(Answer &&other) noexcept : text_(std::exchange(other.text_, nullptr)), release_(other.release_) {}
    Answer(const Answer &) = delete;
    Answer &operator=(const Answer &) = delete;
    ~Answer() {
        if (text_) release_(text_);
    }
    std::string_view view() const { return text_; }

private:
    char *text_;
    void (*release_)(char *);
};
Answer dispatch(const char *method, const char *params);

// Compact JSON of a params value into `out`, as the shared encoder writes it; {"name": ...} maps (the
// per-row questions) skip the JSON tree.
void encodeParams(const StringMap &params, std::string &out);
template <class P> void encodeParams(const P &params, std::string &out) {
    const Json encoded = params;
    out = encoded.dump();
}
inline std::string encodeParams(const auto &params) {
    std::string out;
    encodeParams(params, out);
    return out;
}

// A JSON string answer without escapes, read straight into a QString; false for anything else.
bool readPlainString(std::string_view text, QString &out);

} // namespace detail

template <class Result, class Params> Result typedCall(const char *method, const Params &params) {
    // One buffer per thread: calls never nest (the core does not call back). A large one (a feed
    // body) is not kept.
    thread_local std::string encoded;
    detail::encodeParams(params, encoded);
    struct Trim {
        ~Trim() {
            if (encoded.capacity() > 64 * 1024) std::string().swap(encoded);
        }
    } trim;
    const detail::Answer answer = detail::dispatch(method, encoded.c_str());
    const std::string_view text = answer.view();
    if constexpr (std::is_same_v<Result, QString>) {
        QString out;
        if (detail::readPlainString(text, out)) return out;
    }
    return Json::parse(text.begin(), text.end()).template get<Result>();
}

} // namespace CoreBridge
} // namespace marlune::app
