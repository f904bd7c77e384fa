#pragma once
// The disconnect log page's rows: the kept events newest first, each with what stopped the audio,
// the station, the detail and the time. Follows the log live; Clear empties it.

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {
class DisconnectLog;
}

namespace marlune::settings {

class DisconnectLogRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role { DescriptionRole = Qt::UserRole + 1, StationRole, DetailRole, TimeRole };
    explicit DisconnectLogRows(app::DisconnectLog &log, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const;
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void countChanged();

private:
    app::DisconnectLog &log_;
};

} // namespace marlune::settings
