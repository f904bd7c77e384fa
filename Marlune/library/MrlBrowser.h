#pragma once
// The library tab's state: whether a server is configured (the set-up prompt shows until then),
// the hub page, and the list pages the user opens from hub tiles and rows. Every page and every
// search result shows the window's playing song and favourites through `actions`. Pages belong to
// the browser until their view releases them. Main thread only.
//
//   MrlBrowser { id: browser; store: controller.library; actions: controller.libraryActions }
//   stack.push(page, {page: browser.openTile(1)})            // all albums
//   stack.push(page, {page: browser.openRow(albums.rows, 4)})  // the fifth album's songs
//   Component.onDestruction: browser.release(page)

#include "Marlune/library/MrlActions.h"
#include "Marlune/library/MrlHub.h"
#include "Marlune/library/MrlListPageModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace marlune::app {

class Clock;
class MarluneServerStore;

class MrlBrowser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStoreObject NOTIFY storeChanged FINAL)
    Q_PROPERTY(marlune::app::MrlActions *actions READ actions WRITE setActions NOTIFY actionsChanged FINAL)
    Q_PROPERTY(bool isConfigured READ isConfigured NOTIFY isConfiguredChanged FINAL)
    // Null until a store is set.
    Q_PROPERTY(marlune::app::MrlHubPage *hub READ hub NOTIFY storeChanged FINAL)
public:
    explicit MrlBrowser(QObject *parent = nullptr);
    ~MrlBrowser() override;

    QObject *storeObject() const;
    void setStoreObject(QObject *store);
    void setStore(MarluneServerStore *store);
    MrlActions *actions() const { return actions_; }
    void setActions(MrlActions *actions);
    bool isConfigured() const;
    MrlHubPage *hub() const { return hub_.get(); }
    // For tests: the clock of searches (the system clock otherwise).
    void setClock(Clock &clock) { clock_ = &clock; }

    // The page of a hub tile (by its position), or of the row at `index` of `rows` (an artist's
    // albums, an album's, a genre's or a mix's songs); null when there is none.
    Q_INVOKABLE marlune::app::MrlListPageModel *openTile(int tile);
    Q_INVOKABLE marlune::app::MrlListPageModel *openRow(marlune::app::MrlRowsModel *rows, int index);
    // The page's view went away.
    Q_INVOKABLE void release(marlune::app::MrlListPageModel *page);

Q_SIGNALS:
    void storeChanged();
    void actionsChanged();
    void isConfiguredChanged();

private:
    MrlListPageModel *adopt(MrlListPageModel *page);
    void lendActions(MrlRowsModel *rows) const;

    QPointer<MarluneServerStore> store_;
    QPointer<MrlActions> actions_;
    Clock *clock_;
    std::unique_ptr<MrlHubPage> hub_;
    bool configured_ = false;
};

} // namespace marlune::app
