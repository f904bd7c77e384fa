#pragma once
// The disconnect log page's rows, newest first: the kind's description, the time, and the station and
// detail line; with the count line and Clear. Follows the log: its events are few (at most ten), so
// a change replaces the rows. Main thread only.

#include <QAbstractListModel>
#include <QLocale>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {
class DisconnectLog;
}

namespace marlune::settings {

class DisconnectLogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the log it shows")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    Q_PROPERTY(QString countLine READ countLine NOTIFY countChanged FINAL)
public:
    enum Role { EventIdRole = Qt::UserRole + 1, TitleRole, TimeRole, DetailRole };

    explicit DisconnectLogModel(app::DisconnectLog &log, const QLocale &locale = QLocale(),
                                QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const;
    QString countLine() const;
    // "0 events", "1 event", "7 events".
    static QString countLine(int count);
    Q_INVOKABLE void clear();

    // "MMM d · h:mm a" in the locale and the local time zone.
    static QString formatTime(double ts, const QLocale &locale);
    // The present ones of station and detail joined by " · "; empty texts count as absent.
    static QString detailLine(const std::optional<QString> &station, const std::optional<QString> &detail);

Q_SIGNALS:
    void countChanged();

private:
    QPointer<app::DisconnectLog> log_;
    QLocale locale_;
};

} // namespace marlune::settings
