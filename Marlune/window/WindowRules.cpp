/*
 * Chooses layouts, sizes and texts for the window in free functions over plain values, and wraps
 * them for QML in the WindowRules methods. A wrapper turns a layout name back into a Layout where
 * it takes one, calls the matching free function and packs the result as a type QML can read, with
 * an invalid QVariant standing for no value. The questions about the tab layout's search go to
 * app::tabs instead. Nothing is kept between calls, so their order doesn't matter.
 */
#include "Marlune/window/WindowRules.h"

#include "Marlune/model/LogoCache.h"
#include "Marlune/model/TabRules.h"

#include <QVariantMap>

#include <algorithm>

namespace marlune::window {

// The tab request wins over the look: (true, true) gives tab, not threeColumn.
Layout chooseLayout(bool tabLayoutRequested, bool daylightLook) {
    if (tabLayoutRequested) return Layout::tab;
    return daylightLook ? Layout::threeColumn : Layout::twoColumn;
}

// The names must stay the same as those parse() compares with, since QML hands them back to the
// size methods.
QString layoutName(Layout layout) {
    switch (layout) {
    case Layout::threeColumn:
        return QStringLiteral("threeColumn");
    case Layout::twoColumn:
        return QStringLiteral("twoColumn");
    case Layout::tab:
        break;
    }
    return QStringLiteral("tab");
}

// The tab layout gets the default ColumnWidth, with min, ideal and max all 0.
ColumnWidth sidebarWidth(Layout layout) {
    switch (layout) {
    case Layout::threeColumn:
        return {170, 200, 260};
    case Layout::twoColumn:
        return {260, 320, 400};
    case Layout::tab:
        break;
    }
    return {};
}

ColumnWidth contentWidth(Layout layout) {
    return layout == Layout::threeColumn ? ColumnWidth{280, 340, 460} : ColumnWidth{};
}

QSize minimumWindowSize(Layout layout) {
    switch (layout) {
    case Layout::threeColumn:
        return {980, 580};
    case Layout::twoColumn:
        return {900, 580};
    case Layout::tab:
        break;
    }
    // One page with its tab bar: room for a row, the mini player and the bar's tabs.
    return {420, 580};
}

// nullopt alone means that the tab has no field. An empty radioPrompt still comes back as a prompt
// on the radio tab.
std::optional<QString> splitSearchPrompt(int tab, const QString &shortTitle, const QString &radioPrompt) {
    if (tab == app::tabs::kSatellite || tab == app::tabs::kCustom)
        return QStringLiteral("Search ") + shortTitle;
    if (tab == app::tabs::kRadio) return radioPrompt;
    return std::nullopt;
}

QList<BannerItem> noticeBanners(const std::optional<QString> &playerError,
                                const std::optional<QString> &speakerError,
                                const std::optional<QString> &friendNotice,
                                const std::optional<QString> &settingsNotice) {
    // The order of these appends is the order of the banners, so a new source goes in at its place
    // from the top.
    QList<BannerItem> out;
    if (playerError) out.append({Banner::player, *playerError});
    if (speakerError) out.append({Banner::speaker, *speakerError});
    if (friendNotice) out.append({Banner::friendNotice, *friendNotice});
    if (settingsNotice) out.append({Banner::settings, *settingsNotice});
    return out;
}

QString favoritesEmptyDescription(bool daylightLook) {
    return daylightLook
               ? QStringLiteral("Click \u2022\u2022\u2022 on any channel and choose Add to Favorites. "
                                "The same menu moves them up or down here.")
               : QStringLiteral("Click the star on any channel. Right-click one here to move it up "
                                "or down.");
}

bool tabPageTinted(int tab, bool paperLook, bool lightPalette) {
    using namespace app::tabs;
    const bool listPage =
        tab == kSatellite || tab == kMusic || tab == kFavorites || tab == kRadio || tab == kCustom;
    // All three conditions must hold: the radio page outside the paper look is tinted in a dark
    // palette, but not in a light one.
    return listPage && !paperLook && !lightPalette;
}

QString menuText(const QString &text) {
    // replace() changes the string in place, hence the copy. Text that is already doubled is
    // doubled again ("&&" becomes "&&&&"), so pass a text through here once.
    QString out = text;
    return out.replace(u'&', QStringLiteral("&&"));
}

QString searchMissLine(int tab, const QString &searchText, int shownRows) {
    const bool searched = tab == app::tabs::kSatellite || tab == app::tabs::kCustom;
    if (!searched || searchText.isEmpty() || shownRows > 0) return {};
    return QStringLiteral("No matches.");
}

QString outputSheetHint(bool hasChannel, bool pickerOffered) {
    if (!hasChannel || pickerOffered) return {};
    return QStringLiteral("Turn on Sonos in Settings > Playback to send it to a speaker");
}

std::optional<QString> restoreScrollTarget(const QString &resumeScrollId, int activeTab, int listTab,
                                           bool daylightLook) {
    if (resumeScrollId.isEmpty() || activeTab != listTab || daylightLook) return std::nullopt;
    return resumeScrollId;
}

// With tabs 1 to 6, maxVisible 4 and tab 5 active, the first cut is [1, 2, 3] and [4, 5, 6]. Tab 5
// leaves the overflow, tab 3 moves to its front and tab 5 takes the free place, giving [1, 2, 5]
// and [3, 4, 6].
TabBarSplit splitTabBar(const QList<int> &tabs, int activeTag, int maxVisible) {
    // Keeps maxVisible - 1 below from going negative, which mid() would read as a different range.
    maxVisible = std::max(1, maxVisible);
    if (tabs.size() <= maxVisible) return {tabs, {}};
    // One place fewer than maxVisible, because "More" takes the last one.
    TabBarSplit out{tabs.mid(0, maxVisible - 1), tabs.mid(maxVisible - 1)};
    const qsizetype active = out.overflow.indexOf(activeTag);
    if (active >= 0) {
        out.overflow.removeAt(active);
        // Prepending keeps the overflow in tab order, since the displaced tab came before the
        // others there. With maxVisible 1 the shown list is empty, and takeLast() must not be
        // called on an empty list.
        if (!out.shown.isEmpty()) out.overflow.prepend(out.shown.takeLast());
        out.shown.append(activeTag);
    }
    return out;
}

namespace {

QVariantMap widthMap(ColumnWidth width) {
    return {{QStringLiteral("min"), width.min},
            {QStringLiteral("ideal"), width.ideal},
            {QStringLiteral("max"), width.max}};
}

// QML's undefined arrives as an invalid QVariant and its null as a null one; both become nullopt.
std::optional<QString> optionalText(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

} // namespace

// The inverse of layoutName(). An unknown or misspelled name ends up as tab, so the caller gets
// that layout's sizes and no error.
Layout WindowRules::parse(const QString &layout) {
    if (layout == u"threeColumn") return Layout::threeColumn;
    if (layout == u"twoColumn") return Layout::twoColumn;
    return Layout::tab;
}

QString WindowRules::layoutFor(bool tabLayoutRequested, bool daylightLook) const {
    return layoutName(chooseLayout(tabLayoutRequested, daylightLook));
}

QVariantMap WindowRules::sidebarWidth(const QString &layout) const {
    return widthMap(window::sidebarWidth(parse(layout)));
}

QVariantMap WindowRules::contentWidth(const QString &layout) const {
    return widthMap(window::contentWidth(parse(layout)));
}

QSize WindowRules::minimumWindowSize(const QString &layout) const {
    return window::minimumWindowSize(parse(layout));
}

QVariant WindowRules::splitSearchPrompt(int tab, const QString &shortTitle,
                                        const QString &radioPrompt) const {
    const auto prompt = window::splitSearchPrompt(tab, shortTitle, radioPrompt);
    // An invalid QVariant reads as undefined in QML, which keeps "no prompt" apart from an empty
    // one.
    return prompt ? QVariant(*prompt) : QVariant();
}

QVariantList WindowRules::noticeBanners(const QVariant &playerError, const QVariant &speakerError,
                                        const QVariant &friendNotice, const QVariant &settingsNotice) const {
    QVariantList out;
    for (const BannerItem &banner :
         window::noticeBanners(optionalText(playerError), optionalText(speakerError),
                               optionalText(friendNotice), optionalText(settingsNotice))) {
        // The last branch takes whatever is left, so a new Banner value would be reported as
        // "settings" until it gets a branch of its own.
        const QString source = banner.source == Banner::player         ? QStringLiteral("player")
                               : banner.source == Banner::speaker      ? QStringLiteral("speaker")
                               : banner.source == Banner::friendNotice ? QStringLiteral("friend")
                                                                       : QStringLiteral("settings");
        out.append(QVariantMap{{QStringLiteral("source"), source}, {QStringLiteral("text"), banner.text}});
    }
    return out;
}

QVariant WindowRules::restoreScrollTarget(const QString &resumeScrollId, int activeTab, int listTab,
                                          bool daylightLook) const {
    const auto target = window::restoreScrollTarget(resumeScrollId, activeTab, listTab, daylightLook);
    return target ? QVariant(*target) : QVariant();
}

bool WindowRules::tabLayoutSearchVisible(int tab, bool paperLook, bool paperSearchOpen, bool searchTextEmpty,
                                         bool hasCustomChannels) const {
    // The values are matched by position, and several neighbours are bools, so two swapped ones
    // would still compile.
    return app::tabs::searchBarVisible(
        {tab, paperLook, paperSearchOpen, searchTextEmpty, hasCustomChannels, false});
}

QString WindowRules::tabLayoutSearchPrompt(int tab, const QString &radioPrompt) const {
    return app::tabs::searchPlaceholder(tab, radioPrompt);
}

// Satellite and music show the caller's shortTitle as the title, while the other tabs have fixed
// texts. An unknown tab number gives two empty strings.
PageHeader pageHeader(int tab, const QString &shortTitle) {
    namespace t = app::tabs;
    switch (tab) {
    case t::kSatellite:
        return {QStringLiteral("Satellite"), shortTitle};
    case t::kMusic:
        return {QStringLiteral("Music channels"), shortTitle};
    case t::kFavorites:
        return {QStringLiteral("Yours"), QStringLiteral("Favorites")};
    case t::kPlex:
        return {QStringLiteral("Your library"), QStringLiteral("Plex")};
    case t::kRadio:
        return {QStringLiteral("Internet radio"), QStringLiteral("Radio")};
    case t::kCustom:
        return {QStringLiteral("Your playlists"), QStringLiteral("Custom")};
    case t::kFriends:
        return {QStringLiteral("Listening together"), QStringLiteral("Friends")};
    case t::kLibrary:
        return {QStringLiteral("Your library"), QStringLiteral("Marlune")};
    default:
        return {};
    }
}

// Song "Blue" by "Ann" on station "Jazz" gives "Blue" over "Jazz · Ann", and without an artist
// "Blue" over "Jazz". Without a title the artist is ignored and the station stands alone.
MiniPlayerTexts miniPlayerTexts(const QString &channelId, const QString &channelName, const QString &catName,
                                const QString &displayName, const QString &trackTitle,
                                const QString &trackArtist) {
    // Ids with this prefix return early, so the display name and the track texts play no part for
    // them.
    if (channelId.startsWith(u"mrl-"))
        return {channelName, catName.isEmpty() ? std::nullopt : std::optional<QString>(catName)};
    const QString station = displayName.isEmpty() ? channelName : displayName;
    if (trackTitle.isEmpty()) return {station, std::nullopt};
    return {trackTitle, trackArtist.isEmpty() ? station : station + QStringLiteral(" \u00b7 ") + trackArtist};
}

bool WindowRules::tabSupportsSearch(int tab, bool hasCustomChannels, bool hasLibraryServer) const {
    return app::tabs::tabOffersPaperSearch({tab, true, false, true, hasCustomChannels, hasLibraryServer});
}

QVariantMap WindowRules::pageHeader(int tab, const QString &shortTitle) const {
    const PageHeader header = window::pageHeader(tab, shortTitle);
    return {{QStringLiteral("eyebrow"), header.eyebrow}, {QStringLiteral("title"), header.title}};
}

QVariantMap WindowRules::miniPlayerTexts(const QVariantMap &channel, const QString &trackTitle,
                                         const QString &trackArtist) const {
    // A key missing from the record yields an empty string, which miniPlayerTexts() treats as not
    // known.
    const QString name = channel.value(QStringLiteral("name")).toString();
    const MiniPlayerTexts texts =
        window::miniPlayerTexts(channel.value(QStringLiteral("id")).toString(), name,
                                channel.value(QStringLiteral("catName")).toString(),
                                app::LogoCache::mcDisplayName(name), trackTitle, trackArtist);
    QVariantMap out{{QStringLiteral("title"), texts.title}};
    // The key is left out when there is no subtitle, so that QML reads undefined.
    if (texts.subtitle) out.insert(QStringLiteral("subtitle"), *texts.subtitle);
    return out;
}

QVariantMap WindowRules::tabBarSplit(const QList<int> &tags, int activeTag, int maxVisible) const {
    const TabBarSplit split = splitTabBar(tags, activeTag, maxVisible);
    QVariantList shown;
    for (int tag : split.shown)
        shown.append(tag);
    // The overflow's tags are not handed over, just whether there are some: six tabs with
    // maxVisible 4 give true, four tabs false.
    return {{QStringLiteral("shown"), shown}, {QStringLiteral("more"), !split.overflow.isEmpty()}};
}

} // namespace marlune::window

#include "moc_WindowRules.cpp"
