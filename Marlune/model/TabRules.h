#pragma once
// The main window's tabs as pure rules: the stored order text to a complete list of tab numbers, the
// visible tabs, titles and symbols, the tab shown first, and the bottom chrome's search field. The
// settings' tab editor uses the same functions on the same stored texts, so they stay exact.
//
// Tab numbers: 0 satellite, 1 music, 2 favourites, 3 Plex, 4 radio, 5 custom, 6 friends, 7 library.

#include <QList>
#include <QString>

#include <array>

namespace marlune::app {

class KeyValueFile;

namespace tabs {

inline constexpr int kSatellite = 0, kMusic = 1, kFavorites = 2, kPlex = 3, kRadio = 4, kCustom = 5,
                     kFriends = 6, kLibrary = 7;
// Completes a stored order; also the order of a text from which nothing parses.
inline constexpr std::array<int, 8> kCanonicalOrder{0, 1, 4, 5, 7, 2, 3, 6};

inline constexpr auto kTabOrderKey = "tabOrder";
inline constexpr auto kHiddenTabsKey = "hiddenTabs";
inline constexpr auto kDefaultTabKey = "defaultTab";
inline constexpr auto kSatelliteNameKey = "section_name_satellite";
inline constexpr auto kMusicNameKey = "section_name_music";
inline constexpr auto kDefaultTabOrder = "0,1,4,5,2,3,6";

// The numbers of a comma-separated text: empty pieces skipped, each piece read untrimmed as an
// optional sign and ASCII digits within the signed 64-bit range, others dropped. Repeats stay.
QList<qint64> parseTabNumbers(const QString &text);
// parseTabNumbers, then every tab of the canonical order it lacks; the canonical order when nothing
// parses.
QList<qint64> parseTabOrder(const QString &text);

// Which tabs show, in order: numbers outside 0..7, hidden ones, the music tab while Music Choice has
// not started loading and the Plex tab while Plex is off are left out. Repeats stay.
QList<int> visibleTabs(const QString &tabOrder, const QString &hiddenTabs, bool musicChoiceStarted,
                       bool plexEnabled);

enum class Section { satellite, music };
// The title of a section from its stored raw text: trimmed, or "Satellite" / "Music" when empty.
QString sectionTitle(Section section, const QString &raw);
// The same, read from the standard user defaults at every call.
QString sectionName(Section section, const KeyValueFile &defaults);

// A tab's title with the given raw section names; "" for a number outside 0..7.
QString tabTitle(qint64 tab, const QString &satelliteRaw, const QString &musicRaw);
// tabTitle with the section names of the standard user defaults.
QString tabTitle(qint64 tab, const KeyValueFile &defaults);
// The symbol of a tab; "ellipsis" for a number outside 0..7.
QString tabSystemImage(qint64 tab);

// The stored default tab when it is visible, else the first visible tab, else 0.
int initialTab(qint64 defaultTab, const QList<int> &visible);
// The tab the tab layout keeps showing after the visible tabs changed.
int keepActiveTabVisible(int activeTab, const QList<int> &visible);
// The tab shown for a channel a play request started: the favourites when it is one, else the tab of
// the source that lists it; the first of those that is visible, else the active tab stays.
int requestedChannelTab(bool isFavorite, int sourceTab, const QList<int> &visible, int activeTab);

// Tabs whose lists follow the sort order (and show the sort controls).
bool isSortable(int tab);

// The bottom chrome's search field: whether it shows, and its placeholder.
struct SearchBarInputs {
    int activeTab = 0;
    bool paperLook = false;
    bool paperSearchOpen = false;
    bool searchTextEmpty = true;
    bool hasCustomChannels = false;
    bool hasLibraryServer = false;
};
bool tabOffersPaperSearch(const SearchBarInputs &in);
bool searchBarVisible(const SearchBarInputs &in);
QString searchPlaceholder(int activeTab, const QString &radioPrompt);

} // namespace tabs
} // namespace marlune::app
