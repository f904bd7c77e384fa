#include "marlune-core/redact.h"
#include "marlune-ffi/methods.h"

namespace marlune::ffi {

Answer apply_redact_url(RedactUrlParams &p) {
    return answer(redact_url(p.url));
}

Answer apply_redact_device_id(RedactDeviceIdParams &p) {
    return answer(redact_device_id(p.id));
}

Answer apply_scrub_log(ScrubLogParams &p) {
    return answer(scrub_log(p.message, p.secrets));
}

} // namespace marlune::ffi
