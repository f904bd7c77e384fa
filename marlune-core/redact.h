#pragma once
// Keeps credentials and identifying data out of texts that are logged, shown or uploaded.

#include <string>
#include <string_view>
#include <vector>

namespace marlune {

std::string redact_url(std::string_view url);
std::string redact_device_id(std::string_view id);
std::string scrub_log(std::string_view message, const std::vector<std::string> &secrets);

} // namespace marlune
