/*
 * Keeps a snapshot of the visible tab numbers and the two section titles that a user can rename. A
 * tab preference or a store fact that changes leads to recompute(), which builds a new snapshot,
 * compares it with the old one and signals only on a difference. The list methods take their tab
 * numbers from the snapshot but ask the preferences for titles at call time.
 */
#include "Marlune/app/TabModel.h"

#include "Marlune/app/WindowPreferences.h"
#include "Marlune/model/TabRules.h"

#include <QVariantMap>

namespace marlune::app {

TabModel::TabModel(WindowPreferences &preferences, QObject *parent)
    : QObject(parent), preferences_(preferences) {
    connect(&preferences_, &WindowPreferences::tabsChanged, this, &TabModel::recompute);
    // Fills the snapshot at once; otherwise the lists would stay empty until the first change.
    recompute();
}

void TabModel::setMusicChoiceStarted(bool started) {
    if (started == musicChoiceStarted_) return;
    musicChoiceStarted_ = started;
    recompute();
}

void TabModel::setPlexEnabled(bool enabled) {
    if (enabled == plexEnabled_) return;
    plexEnabled_ = enabled;
    recompute();
}

void TabModel::recompute() {
    QList<int> visible = tabs::visibleTabs(preferences_.tabOrder(), preferences_.hiddenTabs(),
                                           musicChoiceStarted_, plexEnabled_);
    QString satellite = tabs::sectionTitle(tabs::Section::satellite, preferences_.satelliteNameRaw());
    QString music = tabs::sectionTitle(tabs::Section::music, preferences_.musicNameRaw());
    // A renamed section changes no tab number, so the titles are compared too. A change of the
    // default tab alone also arrives here and ends without a signal.
    if (visible == visible_ && satellite == satelliteTitle_ && music == musicTitle_) return;
    // The members are replaced before the signal, because its receivers read them back through the
    // getters.
    visible_ = std::move(visible);
    satelliteTitle_ = std::move(satellite);
    musicTitle_ = std::move(music);
    Q_EMIT visibleTabsChanged();
}

QString TabModel::tabShortTitle(int tab) const {
    return tabs::tabTitle(tab, preferences_.satelliteNameRaw(), preferences_.musicNameRaw());
}

QString TabModel::tabSystemImage(int tab) const {
    return tabs::tabSystemImage(tab);
}

int TabModel::initialTab() const {
    return tabs::initialTab(preferences_.defaultTab(), visible_);
}

QVariantList TabModel::tabItems() const {
    QVariantList items;
    for (const int tab : visible_)
        items.append(
            QVariantMap{{QStringLiteral("tag"), tab}, {QStringLiteral("label"), tabShortTitle(tab)}});
    return items;
}

QStringList TabModel::shortTitles() const {
    QStringList titles;
    // Counts through the tab numbers, not visible_, so hidden tabs are included and a title's
    // index equals its tab number.
    for (int tab = 0; tab < int(tabs::kCanonicalOrder.size()); ++tab)
        titles.append(tabShortTitle(tab));
    return titles;
}

QVariantList TabModel::tabIcons() const {
    QVariantList items;
    for (const int tab : visible_)
        items.append(QVariantMap{{QStringLiteral("tag"), tab},
                                 {QStringLiteral("shortTitle"), tabShortTitle(tab)},
                                 {QStringLiteral("systemImage"), tabs::tabSystemImage(tab)}});
    return items;
}

} // namespace marlune::app

#include "moc_TabModel.cpp"
