#pragma once
// The settings' working list of custom playlists or stations as rows the page edits in place:
// typing changes one field of one row (dataChanged on that row only, so the field being typed in
// is not rebuilt); rows are found by the entry's id.

#include "Marlune/model/Records.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace marlune::settings {

class CustomSourcesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role { EntryIdRole = Qt::UserRole + 1, NameRole, UrlRole, LogoRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(stations_.size()); }

    // Playlists are kept as stations without a logo.
    void setPlaylists(const QList<app::CustomPlaylist> &playlists);
    void setStations(const QList<app::CustomStation> &stations);
    QList<app::CustomPlaylist> playlists() const;
    const QList<app::CustomStation> &stations() const { return stations_; }

    void append(const app::CustomStation &entry);
    // Removes every entry with this id; answers whether any went.
    bool removeId(const QString &id);
    // field: "name", "url" or "logo".
    Q_INVOKABLE void setField(const QString &id, const QString &field, const QString &text);

Q_SIGNALS:
    void countChanged();
    void edited();

private:
    void replace(QList<app::CustomStation> entries);
    QList<app::CustomStation> stations_;
};

} // namespace marlune::settings
