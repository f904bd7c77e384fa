#include "marlune-core/redact.h"
#include "marlune-ffi/methods.h"
#include "marlune-ffi/params.h"

namespace marlune::ffi {

Answer redact_url(json::Value params) {
    RedactUrlParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(marlune::redact_url(p.url));
}

Answer redact_device_id(json::Value params) {
    RedactDeviceIdParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(marlune::redact_device_id(p.id));
}

Answer redact_scrub_log(json::Value params) {
    ScrubLogParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(scrub_log(p.message, p.secrets));
}

} // namespace marlune::ffi
