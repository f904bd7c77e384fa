#pragma once
// The error log page: the shared log's entries newest first, the count line, Clear (empties the
// log for the whole app) and Share (sends every entry through the uploader and reports the outcome
// in a status line). A send runs to its end even when the page closes; one page runs one at a time.

#include "Marlune/model/ErrorLog.h"
#include "Marlune/playback/ErrorLogUpload.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace marlune::settings {

class ErrorLogViewModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged FINAL)
    Q_PROPERTY(bool sharing READ sharing NOTIFY shareChanged FINAL)
    Q_PROPERTY(bool canShare READ canShare NOTIFY shareChanged FINAL)
    Q_PROPERTY(QString shareTitle READ shareTitle NOTIFY shareChanged FINAL)
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY shareChanged FINAL)
    Q_PROPERTY(QString status READ status NOTIFY shareChanged FINAL)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY shareChanged FINAL)
public:
    enum Role { LevelRole = Qt::UserRole + 1, TintRole, TagRole, TimeRole, MessageRole };
    using Upload = std::function<QCoro::Task<app::ErrorLogUploadResult>()>;

    ErrorLogViewModel(app::ErrorLog &log, Upload upload, QObject *parent = nullptr);
    ~ErrorLogViewModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(log_.entries().size()); }
    QString countText() const;
    bool sharing() const { return sharing_; }
    bool canShare() const { return !sharing_ && count() > 0; }
    QString shareTitle() const;
    bool hasStatus() const { return status_.has_value(); }
    QString status() const { return status_.value_or(QString()); }
    bool statusIsError() const { return statusIsError_; }

    // "MMM d · h:mm:ss a" in the user's locale and time zone.
    static QString timeText(const QDateTime &date);

    Q_INVOKABLE void share();
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void countChanged();
    void shareChanged();

private:
    QCoro::Task<> shareTask();
    void entriesChanged();

    app::ErrorLog &log_;
    Upload upload_;
    bool sharing_ = false;
    std::optional<QString> status_;
    bool statusIsError_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace marlune::settings
