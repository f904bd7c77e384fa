#pragma once
// The library hub: its six tiles as a list model (title, subtitle, symbol, tint, the collage's
// four cover candidate lists and the accessibility label), refreshed in place when the store's
// hub art changes; and the hub page's state: its song search, whose query comes from the hub's own
// field or, when the window lends its search text, from that text; the hub's art and counts load
// each time the page is shown while they are missing, and again on every change of the store's
// generation once it has been shown. Main thread.
//
//   MrlHubPage hub(store, clock);
//   hub.shown();                    // loads hub art, then the library counts
//   hub.setPaperQuery(text);        // with hasPaperQuery: each later change runs the song search

#include "Marlune/library/MrlSearch.h"

#include <QAbstractListModel>
#include <QObject>

namespace marlune::app {

class Clock;
class MarluneServerStore;

class MrlHubModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TileRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        SymbolRole,
        TintRole,
        ArtRole,
        AccessibleLabelRole
    };
    Q_ENUM(Role)

    explicit MrlHubModel(MarluneServerStore &store, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    MarluneServerStore &store_;
};

class MrlHubPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(marlune::app::MrlHubModel *tiles READ tiles CONSTANT FINAL)
    Q_PROPERTY(marlune::app::MrlSearch *search READ search CONSTANT FINAL)
    // True while the search's query is not blank: the hub shows its results instead of the tiles.
    Q_PROPERTY(bool showsResults READ showsResults NOTIFY showsResultsChanged FINAL)
    // The window's own search text; the hub's own search field shows only without it.
    Q_PROPERTY(bool hasPaperQuery READ hasPaperQuery WRITE setHasPaperQuery NOTIFY hasPaperQueryChanged FINAL)
    Q_PROPERTY(QString paperQuery READ paperQuery WRITE setPaperQuery NOTIFY paperQueryChanged FINAL)
public:
    MrlHubPage(MarluneServerStore &store, Clock &clock, QObject *parent = nullptr);

    MrlHubModel *tiles() { return &tiles_; }
    MrlSearch *search() { return &search_; }
    bool showsResults() const { return search_.isActive(); }
    bool hasPaperQuery() const { return hasPaperQuery_; }
    void setHasPaperQuery(bool has);
    const QString &paperQuery() const { return paperQuery_; }
    void setPaperQuery(const QString &query);

    // The hub came on screen: its art and counts load where they are missing (and from now on on
    // each generation change).
    Q_INVOKABLE void shown();

Q_SIGNALS:
    void showsResultsChanged();
    void hasPaperQueryChanged();
    void paperQueryChanged();

private:
    MarluneServerStore &store_;
    MrlHubModel tiles_;
    MrlSearch search_;
    bool shown_ = false;
    bool hasPaperQuery_ = false;
    QString paperQuery_;
};

} // namespace marlune::app
