/*
 * Keeps one list of stations behind the row interface and serves playlists from it by converting
 * on the way in and out. Whole lists arrive through replace, which resets the model, while append,
 * removeId and setField announce just the rows they touch. The edited signal comes from setField
 * alone; the other changes show up as row or count signals.
 */
#include "Marlune/settings/CustomSourcesModel.h"

namespace marlune::settings {

int CustomSourcesModel::rowCount(const QModelIndex &parent) const {
    // Rows have no children, so a valid parent answers 0, as a flat list model must.
    return parent.isValid() ? 0 : int(stations_.size());
}

QVariant CustomSourcesModel::data(const QModelIndex &index, int role) const {
    // An invalid index, a child index or a row past the end yields an empty value instead of
    // reaching at().
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto &entry = stations_.at(index.row());
    switch (role) {
    case EntryIdRole:
        return entry.id;
    case NameRole:
        return entry.name;
    case UrlRole:
        return entry.url;
    case LogoRole:
        return entry.logo;
    default:
        return {};
    }
}

QHash<int, QByteArray> CustomSourcesModel::roleNames() const {
    return {{EntryIdRole, "entryId"}, {NameRole, "name"}, {UrlRole, "url"}, {LogoRole, "logo"}};
}

void CustomSourcesModel::replace(QList<app::CustomStation> entries) {
    // Compared before the move, since afterwards the old size is gone. Replacing 3 entries with 3
    // others resets the rows without countChanged.
    const bool countChanges = entries.size() != stations_.size();
    beginResetModel();
    stations_ = std::move(entries);
    endResetModel();
    if (countChanges) Q_EMIT countChanged();
}

void CustomSourcesModel::setPlaylists(const QList<app::CustomPlaylist> &playlists) {
    QList<app::CustomStation> entries;
    entries.reserve(playlists.size());
    for (const auto &p : playlists)
        entries.append({p.id, p.name, p.url, QString()});
    replace(std::move(entries));
}

void CustomSourcesModel::setStations(const QList<app::CustomStation> &stations) {
    replace(stations);
}

// The logo is dropped here, so one set on a playlist row does not survive the conversion.
QList<app::CustomPlaylist> CustomSourcesModel::playlists() const {
    QList<app::CustomPlaylist> out;
    out.reserve(stations_.size());
    for (const auto &s : stations_)
        out.append({s.id, s.name, s.url});
    return out;
}

void CustomSourcesModel::append(const app::CustomStation &entry) {
    const int row = int(stations_.size());
    beginInsertRows({}, row, row);
    stations_.append(entry);
    endInsertRows();
    Q_EMIT countChanged();
}

bool CustomSourcesModel::removeId(const QString &id) {
    bool removed = false;
    // Walks from the end so that a removal shifts only rows already visited. With the id at rows 1
    // and 2, removing 2 first leaves row 1 in place.
    for (int row = int(stations_.size()) - 1; row >= 0; --row) {
        if (stations_.at(row).id != id) continue;
        beginRemoveRows({}, row, row);
        stations_.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (removed) Q_EMIT countChanged();
    return removed;
}

void CustomSourcesModel::setField(const QString &id, const QString &field, const QString &text) {
    for (int row = 0; row < stations_.size(); ++row) {
        auto &entry = stations_[row];
        if (entry.id != id) continue;
        QString *target = field == u"name"   ? &entry.name
                          : field == u"url"  ? &entry.url
                          : field == u"logo" ? &entry.logo
                                             : nullptr;
        // An unknown field name or unchanged text ends here without a signal, so writing back the
        // same text does not count as an edit.
        if (!target || *target == text) return;
        *target = text;
        const int role = field == u"name" ? NameRole : field == u"url" ? UrlRole : LogoRole;
        // The role list limits the refresh to the field that changed. Only the first entry with
        // the id is edited, whereas removeId takes them all.
        Q_EMIT dataChanged(index(row), index(row), {role});
        Q_EMIT edited();
        return;
    }
}

} // namespace marlune::settings

#include "moc_CustomSourcesModel.cpp"
