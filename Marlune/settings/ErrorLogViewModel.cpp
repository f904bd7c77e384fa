/*
 * Shows the shared error log in reverse order and drives the sending of it. Rows and count are
 * read from the log, and its change signal resets the model and refreshes the share state. A send
 * moves from share to shareTask, which awaits the upload function and then stores the outcome for
 * the status line. The sharing flag spans that whole time and blocks a second send.
 */
#include "Marlune/settings/ErrorLogViewModel.h"

#include "Marlune/settings/SettingsRules.h"

#include <QLocale>

namespace marlune::settings {

ErrorLogViewModel::ErrorLogViewModel(app::ErrorLog &log, Upload upload, QObject *parent)
    : QAbstractListModel(parent), log_(log), upload_(std::move(upload)) {
    connect(&log_, &app::ErrorLog::entriesChanged, this, &ErrorLogViewModel::entriesChanged);
}

ErrorLogViewModel::~ErrorLogViewModel() = default;

void ErrorLogViewModel::entriesChanged() {
    beginResetModel();
    endResetModel();
    Q_EMIT countChanged();
    // canShare depends on the count, so a log that fills or empties must refresh the share
    // properties as well.
    Q_EMIT shareChanged();
}

int ErrorLogViewModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ErrorLogViewModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto &entries = log_.entries();
    // With 5 entries, row 0 reads index 4 and row 4 reads index 0.
    const auto &entry = entries.at(entries.size() - 1 - index.row()); // newest first
    switch (role) {
    case LevelRole:
        return entry.level.toUpper();
    case TintRole: {
        switch (levelTint(entry.level)) {
        case LevelTint::coral:
            return QStringLiteral("coral");
        case LevelTint::amber:
            return QStringLiteral("amber");
        case LevelTint::faint:
            return QStringLiteral("faint");
        }
        // Reached only by a value outside the listed tints, which is then shown as faint.
        return QStringLiteral("faint");
    }
    case TagRole:
        return entry.tag;
    case TimeRole:
        return timeText(entry.date);
    case MessageRole:
        return entry.message;
    default:
        return {};
    }
}

QHash<int, QByteArray> ErrorLogViewModel::roleNames() const {
    return {{LevelRole, "level"},
            {TintRole, "tint"},
            {TagRole, "tag"},
            {TimeRole, "time"},
            {MessageRole, "message"}};
}

QString ErrorLogViewModel::countText() const {
    return entryCountText(count());
}

QString ErrorLogViewModel::shareTitle() const {
    return sharing_ ? QStringLiteral("Sending\u2026") : QStringLiteral("Share logs with developer");
}

QString ErrorLogViewModel::timeText(const QDateTime &date) {
    return QLocale::system().toString(date.toLocalTime(), QStringLiteral("MMM d \u00B7 h:mm:ss AP"));
}

void ErrorLogViewModel::share() {
    if (!canShare()) return;
    status_.reset();
    // Set before the task starts, because a QCoro task runs at once up to its first suspension and
    // an upload that finishes immediately clears the flag again.
    sharing_ = true;
    Q_EMIT shareChanged();
    shareTask();
}

QCoro::Task<> ErrorLogViewModel::shareTask() {
    const std::weak_ptr<bool> alive = alive_;
    const app::ErrorLogUploadResult result = co_await upload_();
    // If the page was destroyed during the upload, the coroutine must leave before touching a
    // member.
    if (alive.expired()) co_return;
    if (result.ok()) {
        statusIsError_ = false;
        status_ = sentLinesText(*result.sent);
    } else {
        statusIsError_ = true;
        // An error without details still gets a readable line.
        status_ = result.error ? result.error->description : QStringLiteral("Couldn't send the logs.");
    }
    sharing_ = false;
    Q_EMIT shareChanged();
}

// A running send is not cancelled: sharing_ stays set, and its outcome appears as a new status
// when it ends.
void ErrorLogViewModel::clear() {
    log_.setEntries({});
    status_.reset();
    Q_EMIT shareChanged();
}

} // namespace marlune::settings

#include "moc_ErrorLogViewModel.cpp"
