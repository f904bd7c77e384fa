#pragma once
// The app's name on the desktop: the base name of its desktop file, its well-known name on the
// session bus and the path of its application object there (the name with "." as "/").

namespace marlune::app::identity {

inline constexpr auto kApplicationId = "org.marlune.Marlune";
inline constexpr auto kObjectPath = "/org/marlune/Marlune";

} // namespace marlune::app::identity
