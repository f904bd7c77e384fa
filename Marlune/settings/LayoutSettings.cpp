/*
 * Gives the Layout and Playback pages a live view of choices held in a shared key-value file, and
 * keeps a list model of the tabs in step with them. Setters only write to the file; they emit
 * nothing and leave the rows alone. The file's changed signal leads to keyChanged, which rebuilds
 * the rows and then notifies, so local and outside writes take the same path. Getters read the
 * file at each call, and the only state held here is the row list and the tab being dragged.
 */
#include "Marlune/settings/LayoutSettings.h"

#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/settings/SettingsRules.h"

#include <QVariantMap>

namespace marlune::settings {

// The list is flat: a valid parent is itself a row, and rows have no children.
int TabRowsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TabRowsModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row &row = rows_.at(index.row());
    switch (role) {
    case TabRole:
        return row.tab;
    case TitleRole:
        return row.title;
    case IconRole:
        return row.icon;
    case HiddenRole:
        return row.hidden;
    default:
        return {};
    }
}

QHash<int, QByteArray> TabRowsModel::roleNames() const {
    return {{TabRole, "tab"}, {TitleRole, "title"}, {IconRole, "icon"}, {HiddenRole, "hidden"}};
}

// Turns the current rows into the wanted ones with as few model signals as it can, so that
// attached views keep their items and can animate a move. The size check comes first because the
// loops below use one index for both lists.
void TabRowsModel::update(const QList<Row> &next) {
    if (next.size() != rows_.size()) {
        beginResetModel();
        rows_ = next;
        endResetModel();
        return;
    }
    // Same length: move rows into place one by one (a drag moves one row per step), then refresh
    // the rows whose texts or flags changed. A different set of tabs resets.
    for (int i = 0; i < next.size(); ++i) {
        // After each pass, positions 0 to i hold the wanted tabs, so the search for the next one
        // can start at i + 1. Going from 0,1,4,5 to 0,4,5,1 takes two moves: 4 up to position 1,
        // then 5 up to position 2, which leaves 1 last.
        if (rows_.at(i).tab == next.at(i).tab) continue;
        int from = -1;
        for (int j = i + 1; j < rows_.size(); ++j)
            if (rows_.at(j).tab == next.at(i).tab) {
                from = j;
                break;
            }
        if (from < 0) {
            beginResetModel();
            rows_ = next;
            endResetModel();
            return;
        }
        // Rows only ever move up (from is greater than i), so the destination is never inside or
        // just after the moved row, a case beginMoveRows refuses. For an upward move its
        // destination number is also the final index that move() expects.
        beginMoveRows({}, from, from, {}, i);
        rows_.move(from, i);
        endMoveRows();
    }
    for (int i = 0; i < next.size(); ++i) {
        if (rows_.at(i) == next.at(i)) continue;
        // Both lists now have the same tab at each position, so what differs here is a title, a
        // symbol or the hidden flag.
        rows_[i] = next.at(i);
        Q_EMIT dataChanged(index(i), index(i));
    }
}

LayoutSettings::LayoutSettings(app::KeyValueFile &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults) {
    connect(&defaults_, &app::KeyValueFile::changed, this, &LayoutSettings::keyChanged);
    // Values already in the file cause no change signal, so the first fill is done by hand.
    refreshRows();
}

// A missing key and a value that is not a string both give the fallback.
QString LayoutSettings::text(const char *key, const QString &fallback) const {
    const auto value = defaults_.value(QLatin1String(key));
    if (value && value->is_string()) return QString::fromStdString(value->get<std::string>());
    return fallback;
}

void LayoutSettings::setText(const char *key, const QString &value) {
    // The contains test tells an absent key from a stored empty text, since text() gives "" for
    // both. Without it, writing "" to a key that was never stored would be skipped.
    if (defaults_.contains(QLatin1String(key)) && text(key, QString()) == value) return;
    defaults_.setValue(QLatin1String(key), value.toStdString());
}

// Maps a changed key to the signals of the properties that depend on it. The rows are refreshed
// before the signals go out, because defaultTabItems reads them as soon as a binding is evaluated
// again. A section name also counts as a tab change, as it is the title of tab 0 or 1.
void LayoutSettings::keyChanged(const QString &key) {
    if (key == QLatin1String(kSatelliteNameKey) || key == QLatin1String(kMusicNameKey)) {
        refreshRows();
        Q_EMIT namesChanged();
        Q_EMIT tabsChanged();
    } else if (key == QLatin1String(kTabOrderKey) || key == QLatin1String(kHiddenTabsKey) ||
               key == QLatin1String(kDefaultTabKey)) {
        refreshRows();
        Q_EMIT tabsChanged();
    } else if (key == QLatin1String(kSonosBufferKey) || key == QLatin1String(kBufferProfileKey)) {
        Q_EMIT buffersChanged();
    }
}

// Rebuilds the whole list from the stored texts and leaves it to update() to find what really
// changed, so calling it too often costs little.
void LayoutSettings::refreshRows() {
    const QSet<qint64> hidden = hiddenTabSet(hiddenTabs());
    const QString sat = satelliteNameRaw(), mus = musicNameRaw();
    QList<TabRowsModel::Row> rows;
    for (const qint64 tab : parseTabOrder(tabOrder()))
        rows.append({tab, tabTitle(tab, sat, mus), tabIconName(tab), hidden.contains(tab)});
    rows_.update(rows);
}

QString LayoutSettings::satelliteNameRaw() const {
    return text(kSatelliteNameKey, QString());
}
QString LayoutSettings::musicNameRaw() const {
    return text(kMusicNameKey, QString());
}
void LayoutSettings::setSatelliteNameRaw(const QString &v) {
    setText(kSatelliteNameKey, v);
}
void LayoutSettings::setMusicNameRaw(const QString &v) {
    setText(kMusicNameKey, v);
}
QString LayoutSettings::tabOrder() const {
    return text(kTabOrderKey, QLatin1String(kDefaultTabOrder));
}
QString LayoutSettings::hiddenTabs() const {
    return text(kHiddenTabsKey, QString());
}

// -1 stands for no fixed tab, that is, whichever comes first. A missing or non-integer value reads
// as -1 too.
qint64 LayoutSettings::defaultTab() const {
    const auto value = defaults_.value(QLatin1String(kDefaultTabKey));
    if (value && value->is_number_integer()) return value->get<qint64>();
    return -1;
}

void LayoutSettings::setDefaultTab(qint64 tab) {
    // As in setText, an absent key is written even when the new value equals the fallback of -1.
    if (defaults_.contains(QLatin1String(kDefaultTabKey)) && defaultTab() == tab) return;
    defaults_.setValue(QLatin1String(kDefaultTabKey), tab);
}

QVariantList LayoutSettings::defaultTabItems() const {
    const qint64 current = defaultTab();
    QVariantList items;
    // The -1 entry has no title, because its wording depends on the look, which only
    // defaultTabTitle is given. A stored number that matches no row leaves every entry unchecked.
    items.append(
        QVariantMap{{QStringLiteral("tab"), qint64(-1)}, {QStringLiteral("checked"), current == -1}});
    for (const auto &row : rows_.rows())
        items.append(QVariantMap{{QStringLiteral("tab"), row.tab},
                                 {QStringLiteral("title"), row.title},
                                 {QStringLiteral("checked"), row.tab == current}});
    return items;
}

QString LayoutSettings::defaultTabTitle(bool daylightLook) const {
    return settings::defaultTabTitle(defaultTab(), satelliteNameRaw(), musicNameRaw(), daylightLook);
}

QString LayoutSettings::sectionTitle(bool satellite) const {
    return satellite ? settings::sectionTitle(Section::satellite, satelliteNameRaw())
                     : settings::sectionTitle(Section::music, musicNameRaw());
}

void LayoutSettings::setTabHidden(qint64 tab, bool hidden) {
    // The settings:: prefix is needed: the member of the same name hides the free function that
    // computes the text.
    setText(kHiddenTabsKey, settings::setTabHidden(hiddenTabs(), tab, hidden));
}

void LayoutSettings::beginDrag(qint64 tab) {
    if (dragging_ == tab) return;
    dragging_ = tab;
    Q_EMIT draggingTabChanged();
}

void LayoutSettings::dragEnter(qint64 target) {
    if (!dragging_) return; // a drop from elsewhere changes nothing
    // Each row entered stores a new order at once, and the next step starts from that stored
    // order. Dropping therefore has nothing left to save, and ending a drag does not undo its
    // moves.
    if (const auto order = moveTab(tabOrder(), *dragging_, target)) setText(kTabOrderKey, *order);
}

void LayoutSettings::endDrag(qint64 tab) {
    // An end reported for a tab other than the dragged one is ignored, so a late end cannot cancel
    // a newer drag. With no drag running the optional is empty and differs from any number.
    if (dragging_ != tab) return;
    dragging_.reset();
    Q_EMIT draggingTabChanged();
}

QString LayoutSettings::sonosBuffer() const {
    return text(kSonosBufferKey, QStringLiteral("normal"));
}
QString LayoutSettings::bufferProfile() const {
    return text(kBufferProfileKey, QStringLiteral("normal"));
}
void LayoutSettings::setSonosBuffer(const QString &id) {
    setText(kSonosBufferKey, id);
}
void LayoutSettings::setBufferProfile(const QString &id) {
    setText(kBufferProfileKey, id);
}
QString LayoutSettings::sonosBufferLabel() const {
    return currentProfileLabel(sonosBufferOptions(), sonosBuffer());
}
QString LayoutSettings::bufferProfileLabel() const {
    return currentProfileLabel(bufferProfileOptions(), bufferProfile());
}

QVariantList LayoutSettings::profileOptions(const QString &kind) const {
    // Any kind other than "sonos" gets the local buffer's options. A stored id that matches no
    // option leaves none selected.
    const bool sonos = kind == u"sonos";
    const QString selected = sonos ? sonosBuffer() : bufferProfile();
    QVariantList out;
    for (const auto &option : sonos ? sonosBufferOptions() : bufferProfileOptions())
        out.append(QVariantMap{{QStringLiteral("id"), option.id},
                               {QStringLiteral("label"), option.label},
                               {QStringLiteral("blurb"), option.blurb},
                               {QStringLiteral("selected"), option.id == selected}});
    return out;
}

} // namespace marlune::settings

#include "moc_LayoutSettings.cpp"
