#pragma once
// Channel and category names turned into slugs, display names, classes and crowd keys.

#include <string>
#include <string_view>

namespace marlune {

std::string xm_slug(std::string_view name);
std::string mc_display_name(std::string_view name);
std::string category_display(std::string_view name);
bool is_music_choice(std::string_view name);
// One of "sxm", "mc", "other".
std::string_view classify_category(std::string_view name);
std::string crowd_key(std::string_view name, std::string_view url);

} // namespace marlune
