#pragma once
// The ten window icons the user can pick ("macDockIcon" in the user defaults holds the pick's
// name, "" for the default) and the one call that shows a pick as the application's window icon.
// The artwork is bundled as ":/marlune/system/window-icons/DockIcon_<name>.svg"; a name without
// such an image shows the default icon.

#include <QList>
#include <QString>

namespace marlune::app {

class KeyValueFile;

namespace windowicon {

inline constexpr auto kKey = "macDockIcon";

struct Choice {
    QString label;       // "Default", "Dark", ...
    QString previewName; // "IconPreview_default", ...
    QString storedName;  // "" for the default, else the preview name without "IconPreview_"
};
// In picker order.
const QList<Choice> &choices();

// The bundled image of a stored name ("DockIcon_" + name, "default" for ""), or the default
// icon's when there is no such image.
QString imagePath(const QString &name);
// The preview image of a choice (the same artwork, shown in the picker).
QString previewPath(const Choice &choice);

// Sets the application's window icon (QGuiApplication::setWindowIcon) for a stored name.
void applyDockIcon(const QString &name);
QString storedName(const KeyValueFile &defaults);
// Reads the stored name and applies it (at start and whenever the window is shown).
void applySavedDockIcon(const KeyValueFile &defaults);

} // namespace windowicon
} // namespace marlune::app
