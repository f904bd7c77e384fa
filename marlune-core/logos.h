#pragma once
// The one picture shown for a channel: a club logo, the provider's logo or the show on air.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marlune {

// Host of the club-logo images the sports play-by-play channels show.
inline constexpr std::string_view kSportsLogoHost = "a.espncdn.com";
// Artwork of the one talk channel that the provider shows without a usable logo.
inline constexpr std::string_view kTalkChannelArtworkUrl =
    "https://is1-ssl.mzstatic.com/image/thumb/Podcasts/howard101/600x600bb.jpg";

// The built-in image for a slug, or nothing.
std::optional<std::string_view> logo_for(std::string_view slug);
// Slugs whose provider logo is always kept, sorted by bytes.
std::span<const std::string_view> prefer_provider_slugs();
// Whether the provider's logo is always kept for a slug.
bool prefer_iptv(std::string_view slug);
std::string best_logo_url(std::string_view name, std::string_view slug, std::string_view logo,
                          const std::optional<std::string> &show_name,
                          const std::optional<std::string> &show_image);

} // namespace marlune
