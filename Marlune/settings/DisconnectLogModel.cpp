/*
 * Presents the disconnect log as list rows without copying its events: counts and row data are
 * read from the log at the time of the call. The log's change signal becomes a model reset plus
 * countChanged, which also refreshes the count line. The log is held through a QPointer, so once
 * it is destroyed the model answers as empty and Clear does nothing.
 */
#include "Marlune/settings/DisconnectLogModel.h"

#include "Marlune/playback/DisconnectLog.h"

#include <QDateTime>

namespace marlune::settings {

DisconnectLogModel::DisconnectLogModel(app::DisconnectLog &log, const QLocale &locale, QObject *parent)
    : QAbstractListModel(parent), log_(&log), locale_(locale) {
    connect(&log, &app::DisconnectLog::eventsChanged, this, [this] {
        beginResetModel();
        endResetModel();
        Q_EMIT countChanged();
    });
}

int DisconnectLogModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !log_ ? 0 : log_->count();
}

QVariant DisconnectLogModel::data(const QModelIndex &index, int role) const {
    if (!log_ || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Row and event index are the same, so the rows appear in the order the log keeps.
    const app::DisconnectLog::Event &event = log_->events().at(index.row());
    switch (role) {
    case EventIdRole:
        return event.id();
    case TitleRole:
    // The display role shares the title, so a plain view without the custom roles still shows
    // text.
    case Qt::DisplayRole:
        return app::DisconnectLog::describe(event.type);
    case TimeRole:
        return formatTime(event.ts, locale_);
    case DetailRole:
        return detailLine(event.station, event.detail);
    default:
        return {};
    }
}

QHash<int, QByteArray> DisconnectLogModel::roleNames() const {
    return {{EventIdRole, "eventId"}, {TitleRole, "title"}, {TimeRole, "time"}, {DetailRole, "detail"}};
}

int DisconnectLogModel::count() const {
    return log_ ? log_->count() : 0;
}

QString DisconnectLogModel::countLine() const {
    return countLine(count());
}

QString DisconnectLogModel::countLine(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" event") : QStringLiteral(" events"));
}

void DisconnectLogModel::clear() {
    if (log_) log_->clear();
}

QString DisconnectLogModel::formatTime(double ts, const QLocale &locale) {
    // The timestamp is in seconds and Qt wants milliseconds: 1.5 becomes 1500, and anything finer
    // than a millisecond is cut off.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(ts * 1000), Qt::LocalTime);
    return locale.toString(time, QStringLiteral("MMM d \u00B7 h:mm AP"));
}

QString DisconnectLogModel::detailLine(const std::optional<QString> &station,
                                       const std::optional<QString> &detail) {
    // Collecting the parts first keeps the separator out when one is missing: a station alone
    // gives just its name, and neither gives an empty text.
    QStringList parts;
    if (station && !station->isEmpty()) parts << *station;
    if (detail && !detail->isEmpty()) parts << *detail;
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace marlune::settings

#include "moc_DisconnectLogModel.cpp"
