#pragma once
// The server's reply to a call: its answer inside the "subsonic-response" envelope with status "ok".
#include "Marlune/model/JsonCoding.h"

#include <QByteArray>

namespace marlune::test {

inline QByteArray subsonicEnvelope(const app::Json &member) {
    app::Json response = member;
    response["status"] = "ok";
    return QByteArray::fromStdString(app::Json{{"subsonic-response", response}}.dump());
}

} // namespace marlune::test
