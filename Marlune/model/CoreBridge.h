#pragma once
// The app's one path into the core (marlune_dispatch). Synchronous, callable from any thread, no
// locks, no state. call() returns the answer's bytes or throws CoreError; typedCall<R>() encodes
// the params with nlohmann (to_json) and decodes R from the answer (from_json) and throws the
// encoder's / decoder's exception or CoreError unchanged.
//
//   QString slug = CoreBridge::typedCall<QString>("channel.xmSlug", StringMap{{"name", name}});
//   auto track = CoreBridge::typedCall<std::optional<ResolvedTrack>>("track.resolve", params);

#include "Marlune/model/JsonCoding.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>

namespace marlune::app {

// {"name": "..."} style params.
using StringMap = std::map<std::string, QString>;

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

template <class Result, class Params> Result typedCall(const char *method, const Params &params) {
    const Json encoded = params;
    const QByteArray answer = call(method, QByteArray::fromStdString(encoded.dump()));
    return Json::parse(answer.constBegin(), answer.constEnd()).template get<Result>();
}

} // namespace CoreBridge
} // namespace marlune::app
