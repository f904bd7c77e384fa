#pragma once
// The search of one library page: the query bound to its search field, a request 0.3 s after the
// last change (so typing sends one request per pause), and the result rows, a loading flag and an
// error text. Each run cancels the one before it (its request is aborted and its outcome dropped);
// a blank query clears the result at once and sends nothing. Main thread only.
//
//   MrlSearch search(store, clock, MrlSearchKind::songs);
//   search.setQuery(text);  search.run(text);          // on every change of the field
//   search.rows()->songs(); search.isLoading(); search.error();

#include "Marlune/library/MrlLibrary.h"
#include "Marlune/library/MrlRowsModel.h"
#include "Marlune/platform/HttpClient.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace marlune::app {

class Clock;
class ClockTimer;
class MarluneServerStore;

class MrlSearch : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    // True while the query, trimmed, is not empty: the page shows the search instead of its rows.
    Q_PROPERTY(bool isActive READ isActive NOTIFY queryChanged FINAL)
    Q_PROPERTY(MrlRowsModel *rows READ rows CONSTANT FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged FINAL)
    Q_PROPERTY(QString prompt READ prompt CONSTANT FINAL)
    Q_PROPERTY(QString resultsTitle READ resultsTitle CONSTANT FINAL)
public:
    static constexpr std::chrono::milliseconds kDebounce{300};

    MrlSearch(MarluneServerStore &store, Clock &clock, MrlSearchKind kind, QObject *parent = nullptr);
    ~MrlSearch() override;

    const QString &query() const { return query_; }
    // Sets the text only; the page runs the search on each change (run()).
    void setQuery(const QString &query);
    bool isActive() const { return !trimSpaces(query_).isEmpty(); }
    MrlRowsModel *rows() { return &rows_; }
    bool isLoading() const { return isLoading_; }
    QString error() const { return error_.value_or(QString()); }
    bool hasError() const { return error_.has_value(); }
    MrlSearchKind kind() const { return kind_; }
    QString prompt() const { return searchPrompt(kind_); }
    QString resultsTitle() const { return searchResultsTitle(kind_); }

    // Starts a search of this object's kind for `query`, or clears the result for a blank one.
    Q_INVOKABLE void run(const QString &query) { run(query, kind_); }
    void run(const QString &query, MrlSearchKind kind);

Q_SIGNALS:
    void queryChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    static QCoro::Task<> searchTask(QPointer<MrlSearch> self, QPointer<MarluneServerStore> store,
                                    QString query, MrlSearchKind kind, CancelToken cancel);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);

    MarluneServerStore &store_;
    Clock &clock_;
    MrlSearchKind kind_;
    QString query_;
    MrlRowsModel rows_;
    bool isLoading_ = false;
    std::optional<QString> error_;
    std::unique_ptr<ClockTimer> wait_; // the pause before the request
    CancelToken cancel_;               // the running run's request
};

} // namespace marlune::app
