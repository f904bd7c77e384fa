#pragma once
// The window icon the user picked ("macDockIcon" in the user defaults, a name), shown as every
// window's icon: the bundled image ":/marlune/window-icons/DockIcon_<name>.svg", or the default icon
// when no name is stored or no such image is bundled.

#include <QString>

namespace marlune::app {

class KeyValueFile;

inline constexpr auto kWindowIconKey = "macDockIcon";

// The resource path of a picked icon name; the default's for an empty or unknown name.
QString windowIconPath(const QString &name);
void applyWindowIcon(const QString &name);
// Reads the stored name and applies it.
void applySavedWindowIcon(const KeyValueFile &defaults);

} // namespace marlune::app
