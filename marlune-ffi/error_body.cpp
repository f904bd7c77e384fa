#include "marlune-ffi/error_body.h"

#include "marlune-core/json.h"

namespace marlune::ffi {

std::string ErrorBody::to_json() const {
    std::string out;
    out.reserve(message.size() + variant.size() + 40);
    out += "{\"message\":";
    json::Writer::append_string(out, message);
    out += ",\"code\":";
    out += std::to_string(code);
    out += ",\"variant\":";
    json::Writer::append_string(out, variant);
    out += '}';
    return out;
}

} // namespace marlune::ffi
