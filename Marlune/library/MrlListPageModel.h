#pragma once
// The state of one library list page: its rows, loading and error state, the paging of the two
// album lists (100 albums a page, the next one asked for when a row within 8 of the end shows,
// albums already shown dropped from it) and the page's own search, which runs on every change of
// its query (bind the search field to `search.query`). The page loads when shown and
// again whenever the store's generation changes; a reload keeps the rows it shows until the new
// ones arrive. Main thread only.
//
//   MrlListPageModel page(store, clock, MrlDest::list(MrlDest::Kind::albums));
//   page.load();                         // when the page is shown
//   page.rowShown(i);                    // as album rows come into view: pages on near the end
//   MrlListPageModel *next = page.childPage(i);   // an artist, album, genre or mix row's page

#include "Marlune/library/MrlLibrary.h"
#include "Marlune/library/MrlRowsModel.h"
#include "Marlune/library/MrlSearch.h"
#include "Marlune/platform/HttpClient.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

namespace marlune::app {

class Clock;
class MarluneServerStore;

// The page a row opens (an artist's albums, an album's, a genre's or a mix's songs); none for a song
// or an index out of range.
std::optional<MrlDest> rowDestination(const MrlRows &rows, int index);

class MrlListPageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    Q_PROPERTY(MrlRowsModel *rows READ rows CONSTANT FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged FINAL)
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY canLoadMoreChanged FINAL)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged FINAL)
    Q_PROPERTY(MrlSearch *search READ search CONSTANT FINAL)
public:
    static constexpr int kNearEndRows = 8;

    MrlListPageModel(MarluneServerStore &store, Clock &clock, MrlDest dest, QObject *parent = nullptr);
    ~MrlListPageModel() override;

    const MrlDest &dest() const { return dest_; }
    QString title() const;
    MrlRowsModel *rows() { return &rows_; }
    bool isLoading() const { return isLoading_; }
    QString error() const { return error_.value_or(QString()); }
    bool hasError() const { return error_.has_value(); }
    bool canLoadMore() const { return canLoadMore_; }
    bool loadingMore() const { return loadingMore_; }
    MrlSearch *search() { return &search_; }

    // Loads the page (cancelling a load still running); the page reloads by itself on every
    // change of the store's generation once it has been loaded.
    Q_INVOKABLE void load();
    // Asks for the next page of an album list unless one is out or the last one has come.
    Q_INVOKABLE void loadMore();
    // An album row at `index` came into view: within the last 8 rows the next page is asked for.
    Q_INVOKABLE void rowShown(int index);
    // The page that the row at `index` opens (an artist's albums, an album's, a genre's or a mix's
    // songs), owned by the caller; null for a song row or an index out of range.
    Q_INVOKABLE MrlListPageModel *childPage(int index) const;
    // The songs of the page, for playing a song row with the rest of the list.
    QList<Channel> songs() const { return rows_.songs(); }

Q_SIGNALS:
    void titleChanged();
    void isLoadingChanged();
    void errorChanged();
    void canLoadMoreChanged();
    void loadingMoreChanged();

private:
    static QCoro::Task<> loadTask(QPointer<MrlListPageModel> self, CancelToken cancel);
    static QCoro::Task<> loadMoreTask(QPointer<MrlListPageModel> self, QString listType, qint64 offset,
                                      quint64 rowsSerial);
    void setRows(MrlRows rows);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void setCanLoadMore(bool can);
    void setLoadingMore(bool loading);

    MarluneServerStore &store_;
    Clock &clock_;
    MrlDest dest_;
    MrlRowsModel rows_;
    MrlSearch search_;
    bool isLoading_ = false;
    std::optional<QString> error_;
    bool canLoadMore_ = false;
    bool loadingMore_ = false;
    bool started_ = false;
    CancelToken loadCancel_;
    // Ids of the albums shown, so a next page drops repeats in time proportional to its size.
    QSet<QString> albumIds_;
    // Raised whenever the rows are replaced; a next page asked for older rows is dropped.
    quint64 rowsSerial_ = 0;
};

} // namespace marlune::app
