/*
 * Exposes the log's events as rows with station and detail as separate roles, reading them from
 * the log on demand. A change in the log resets the model and then announces the count. The log is
 * held by reference, so it must outlive this object.
 */
#include "Marlune/settings/DisconnectLogRows.h"

#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/settings/ErrorLogViewModel.h"

#include <QDateTime>

namespace marlune::settings {

DisconnectLogRows::DisconnectLogRows(app::DisconnectLog &log, QObject *parent)
    : QAbstractListModel(parent), log_(log) {
    // Passing this object as the context ends the connection when it is destroyed, so the lambda
    // cannot run on a dead model.
    connect(&log_, &app::DisconnectLog::eventsChanged, this, [this] {
        beginResetModel();
        endResetModel();
        Q_EMIT countChanged();
    });
}

int DisconnectLogRows::count() const {
    return log_.count();
}

int DisconnectLogRows::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant DisconnectLogRows::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto &events = log_.events();
    const auto &event = events.at(index.row()); // the log keeps the newest first
    switch (role) {
    case DescriptionRole:
        return app::DisconnectLog::describe(event.type);
    case StationRole:
        // A missing station or detail becomes an empty string, so the page receives text in both
        // cases.
        return event.station.value_or(QString());
    case DetailRole:
        return event.detail.value_or(QString());
    case TimeRole:
        // The instant is built in UTC and timeText converts it to local time; the UTC spec here
        // does not affect what is shown.
        return ErrorLogViewModel::timeText(QDateTime::fromMSecsSinceEpoch(qint64(event.ts * 1000), Qt::UTC));
    default:
        return {};
    }
}

QHash<int, QByteArray> DisconnectLogRows::roleNames() const {
    return {{DescriptionRole, "description"},
            {StationRole, "station"},
            {DetailRole, "detail"},
            {TimeRole, "time"}};
}

void DisconnectLogRows::clear() {
    log_.clear();
}

} // namespace marlune::settings
