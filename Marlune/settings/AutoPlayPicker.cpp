/*
 * Turns a channel list into a searchable pick list with one selection: a None row, then two
 * channel groups, each under its own header. The picker copies what it needs from the channels at
 * construction. A new search rebuilds the rows through a model reset, while a pick only updates
 * the check mark. Picker and model each hold the selection, so both must change together.
 */
#include "Marlune/settings/AutoPlayPicker.h"

#include "Marlune/model/LogoCache.h"

namespace marlune::settings {

int AutoPlayRowsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AutoPlayRowsModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row &row = rows_.at(index.row());
    switch (role) {
    case KindRole:
        return row.kind == Kind::none     ? QStringLiteral("none")
               : row.kind == Kind::header ? QStringLiteral("header")
                                          : QStringLiteral("channel");
    case ChannelIdRole:
        return row.id;
    case NameRole:
        return row.name;
    case CheckedRole:
        // Headers carry an empty id just as the None row does, so without the kind test an empty
        // selection would check them too.
        return row.kind != Kind::header && row.id == selection_;
    default:
        return {};
    }
}

QHash<int, QByteArray> AutoPlayRowsModel::roleNames() const {
    return {{KindRole, "kind"}, {ChannelIdRole, "channelId"}, {NameRole, "name"}, {CheckedRole, "checked"}};
}

void AutoPlayRowsModel::setRows(QList<Row> rows, const QString &selection) {
    beginResetModel();
    rows_ = std::move(rows);
    selection_ = selection;
    endResetModel();
}

void AutoPlayRowsModel::setSelection(const QString &selection) {
    if (selection == selection_) return;
    selection_ = selection;
    // The whole range is announced because the check mark leaves one row and may appear on
    // another.
    if (!rows_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), {CheckedRole});
}

AutoPlayPicker::AutoPlayPicker(const QList<app::Channel> &channels, QString selection, QString satelliteTitle,
                               QString musicTitle, QObject *parent)
    : QObject(parent), satelliteTitle_(std::move(satelliteTitle)), musicTitle_(std::move(musicTitle)),
      selection_(std::move(selection)) {
    entries_.reserve(channels.size());
    for (const app::Channel &channel : channels) {
        const bool mc = app::LogoCache::isMusicChoice(channel.name);
        // The search runs on this display name, not on the channel's raw name.
        entries_.append({channel.id, mc ? app::LogoCache::mcDisplayName(channel.name) : channel.name, mc});
    }
    refilter();
}

void AutoPlayPicker::setSearch(const QString &text) {
    if (text == search_) return;
    search_ = text;
    refilter();
    Q_EMIT searchChanged();
}

// Returns one group's ids in channel order, using the same search test as refilter(); the two must
// stay in step.
QStringList AutoPlayPicker::matching(bool musicChoice) const {
    QStringList ids;
    for (const Entry &entry : entries_)
        if (entry.musicChoice == musicChoice &&
            (search_.isEmpty() || entry.displayName.contains(search_, Qt::CaseInsensitive)))
            ids.append(entry.id);
    return ids;
}

void AutoPlayPicker::refilter() {
    using Row = AutoPlayRowsModel::Row;
    using Kind = AutoPlayRowsModel::Kind;
    QList<Row> sat, mc;
    for (const Entry &entry : entries_) {
        if (!search_.isEmpty() && !entry.displayName.contains(search_, Qt::CaseInsensitive)) continue;
        (entry.musicChoice ? mc : sat).append({Kind::channel, entry.id, entry.displayName});
    }
    QList<Row> rows;
    // The 3 covers None and two headers: 4 and 2 matches give 9 rows.
    rows.reserve(sat.size() + mc.size() + 3);
    // Added before any filtered row, so None can be picked even when the search matches nothing.
    rows.append({Kind::none, QString(), QStringLiteral("None")});
    if (!sat.isEmpty()) {
        rows.append({Kind::header, QString(), satelliteTitle_});
        rows.append(sat);
    }
    if (!mc.isEmpty()) {
        rows.append({Kind::header, QString(), musicTitle_});
        rows.append(mc);
    }
    rows_.setRows(std::move(rows), selection_);
}

void AutoPlayPicker::choose(const QString &id) {
    if (selection_ != id) {
        selection_ = id;
        rows_.setSelection(id);
        Q_EMIT selectionChanged();
    }
    // Emitted even when the current row is picked again, unlike selectionChanged().
    Q_EMIT chosen(id);
}

} // namespace marlune::settings

#include "moc_AutoPlayPicker.cpp"
