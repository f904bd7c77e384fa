/*
 * Derives what the window's small controls show from the settings, the view state, the preferences
 * and the channels, and passes their actions on to those objects. Nearly everything is worked out
 * when a getter is called; only the genre list is kept, since it takes a pass over the channels.
 * The sources' signals are merged into one `changed`, upon which bound views read the getters
 * again.
 */
#include "Marlune/app/WindowControls.h"

#include "Marlune/app/SettingsReactions.h"
#include "Marlune/app/TabLists.h"
#include "Marlune/app/WindowPreferences.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/lists/ListRules.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/model/TabRules.h"
#include "Marlune/sources/ChannelStore.h"

#include <QVariantMap>

namespace marlune::app {

// Sources holds references, so the objects behind them must outlive this one. The last call fills
// the genre list from channels that were loaded before the connection was made.
WindowControls::WindowControls(Sources sources, QObject *parent)
    : QObject(parent), sources_(std::move(sources)) {
    connect(&sources_.settings, &SettingsStore::settingsChanged, this, &WindowControls::changed);
    connect(&sources_.state, &WindowState::activeTabChanged, this, &WindowControls::changed);
    connect(&sources_.state, &WindowState::macGenreChanged, this, &WindowControls::changed);
    connect(&sources_.preferences, &WindowPreferences::sortOrderChanged, this, &WindowControls::changed);
    connect(&sources_.channels, &ChannelStore::channelsChanged, this, &WindowControls::channelsChanged);
    channelsChanged();
}

void WindowControls::channelsChanged() {
    const SxmGenres::Answer grouping = SxmGenres::group(sources_.channels.channels());
    QStringList options = lists::availableGenres(grouping.order, grouping.genresById);
    // A channel update that leaves the genres as they were ends here, so the bound menus are not
    // rebuilt.
    if (options == genreOptions_) return;
    genreOptions_ = std::move(options);
    Q_EMIT changed();
}

bool WindowControls::secondaryServerVisible() const {
    return sources_.settings.hasSecondarySource();
}

QString WindowControls::secondaryServerSymbol() const {
    return sources_.settings.settings().useSecondary ? QStringLiteral("2.circle.fill")
                                                     : QStringLiteral("1.circle");
}

bool WindowControls::genreMenuVisible() const {
    // Without a look function the Daylight look is assumed. The function has no signal of its own,
    // which is why lookChanged() must be called when its answer changes.
    const bool daylight = sources_.daylightLook ? sources_.daylightLook() : true;
    return sources_.state.activeTab() == tabs::kSatellite && daylight && !genreOptions_.isEmpty();
}

QString WindowControls::genreTitle() const {
    const QString genre = sources_.state.macGenre();
    return genre.isEmpty() ? QStringLiteral("All genres") : genre;
}

bool WindowControls::sortVisible() const {
    return tabs::isSortable(sources_.state.activeTab());
}

QString WindowControls::sortMenuSymbol() const {
    // The filled symbol marks an order other than the default one.
    return sortIndex() == 0 ? QStringLiteral("arrow.up.arrow.down")
                            : QStringLiteral("arrow.up.arrow.down.circle.fill");
}

int WindowControls::sortIndex() const {
    switch (sortOrderFromRaw(sources_.preferences.sortOrder())) {
    case SortOrder::az:
        return 1;
    case SortOrder::za:
        return 2;
    case SortOrder::provider:
        break;
    }
    // The provider order ends here, as row 0.
    return 0;
}

QVariantList WindowControls::sortOrders() {
    const auto row = [](const char *value, const QString &label, const char *symbol) {
        return QVariantMap{{QStringLiteral("value"), QLatin1String(value)},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("symbol"), QLatin1String(symbol)}};
    };
    return {row("provider", QStringLiteral("Default Order"), "list.number"),
            row("az", QStringLiteral("A\u2013Z"), "arrow.up.circle"),
            row("za", QStringLiteral("Z\u2013A"), "arrow.down.circle")};
}

void WindowControls::selectSortOrder(int index) {
    // The row numbers tie three places together: this table, sortOrders() and sortIndex() must
    // keep the same order. Row 2 stores the text of SortOrder::za, which sortIndex() reads back as
    // 2.
    static const SortOrder kRows[] = {SortOrder::provider, SortOrder::az, SortOrder::za};
    // An index outside 0 to 2 changes nothing and leaves the sheet as it is.
    if (index < 0 || index > 2) return;
    sources_.preferences.setSortOrder(sortOrderRaw(kRows[index]));
    sources_.state.setShowSortSheet(false);
}

void WindowControls::selectGenre(const QString &genre) {
    sources_.state.setMacGenre(genre);
}

void WindowControls::toggleSecondaryServer() {
    sources_.reactions.toggleSecondaryServer();
}

void WindowControls::openSettings() {
    sources_.state.setShowSettings(true);
}

void WindowControls::openServerSettings() {
    // Set before the settings are shown, so that whoever reacts to showSettingsChanged already
    // finds the target in place.
    sources_.state.setSettingsAtMarlune(true);
    sources_.state.setShowSettings(true);
}

void WindowControls::openSortSheet() {
    sources_.state.setShowSortSheet(true);
}

} // namespace marlune::app

#include "moc_WindowControls.cpp"
