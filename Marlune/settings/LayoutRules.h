#pragma once
// The Layout page's rules over the stored texts the main window shares ("tabOrder", "hiddenTabs",
// "defaultTab", "section_name_satellite", "section_name_music"): section titles, the hidden set,
// moving a tab onto another, tab symbols and the default tab's title.
//
// Tab numbers: 0 satellite, 1 music, 2 favourites, 3 Plex, 4 radio, 5 custom, 6 friends, 7 library.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace marlune::app {
class KeyValueFile;
}

namespace marlune::settings {

inline constexpr auto kTabOrderKey = "tabOrder";
inline constexpr auto kHiddenTabsKey = "hiddenTabs";
inline constexpr auto kDefaultTabKey = "defaultTab";
inline constexpr auto kSatelliteNameKey = "section_name_satellite";
inline constexpr auto kMusicNameKey = "section_name_music";
inline constexpr auto kDefaultTabOrder = "0,1,4,5,2,3,6";

enum class Section { satellite, music };
// The title of a section from its raw stored text: trimmed of white space and line breaks, or
// "Satellite" / "Music" when that leaves nothing.
QString sectionTitle(Section section, const QString &raw);
// The same from the user defaults, read at every call.
QString sectionName(Section section, const app::KeyValueFile &defaults);

// The numbers of a comma-separated text: empty pieces skipped, each piece read untrimmed as an
// optional sign and decimal digits, others dropped. Repeats stay.
QList<qint64> parseTabNumbers(const QString &text);
// The stored order completed with the tabs it lacks (0,1,4,5,7,2,3,6; all of them when nothing
// parses).
QList<qint64> parseTabOrder(const QString &text);
// "Favorites", "Plex", ... and the section titles for 0 and 1; "" outside 0..7.
QString tabTitle(qint64 tab, const QString &satelliteRaw, const QString &musicRaw);
QString tabIconName(qint64 tab);

QSet<qint64> hiddenTabSet(const QString &hiddenTabs);
// The "hiddenTabs" text after hiding or showing one tab: the set in ascending order.
QString setTabHidden(const QString &hiddenTabs, qint64 tab, bool hidden);
// The "tabOrder" text after the dragged tab takes the target's place; nothing when either is
// missing or they are the same.
std::optional<QString> moveTab(const QString &tabOrder, qint64 dragged, qint64 target);

// The default-tab row's value: the stored tab's title, else "First section" / "First tab".
QString defaultTabTitle(qint64 defaultTab, const QString &satelliteRaw, const QString &musicRaw,
                        bool daylightLook);

} // namespace marlune::settings
