#pragma once
// What the Plex browser shows of the store: which page (the first load, a level, or the way to sign
// in), how the level is drawn (a list of libraries, a grid of cards, a list of tracks), its header,
// the Back button, the loading bar, the empty text and the error panel, and the rows. Taps come
// back as invokables that call the store; a track tap is reported through `play` with the store's
// row, for the window to play.

#include "Marlune/plex/PlexBrowseRows.h"
#include "Marlune/plex/PlexStore.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {

class PlexBrowsePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(marlune::app::PlexStore *store READ store WRITE setStore NOTIFY storeChanged FINAL)
    // The id of the Plex track the player plays; empty when none.
    Q_PROPERTY(
        QString currentTrackId READ currentTrackId WRITE setCurrentTrackId NOTIFY currentTrackIdChanged FINAL)
    Q_PROPERTY(Page page READ page NOTIFY changed FINAL)
    Q_PROPERTY(Content content READ content NOTIFY changed FINAL)
    Q_PROPERTY(QString header READ header NOTIFY changed FINAL)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY changed FINAL)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed FINAL)
    Q_PROPERTY(bool showsEmptyText READ showsEmptyText NOTIFY changed FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed FINAL)
    Q_PROPERTY(marlune::app::PlexBrowseRows *rows READ rows CONSTANT FINAL)
public:
    enum class Page { Loading, Level, SignedOut };
    Q_ENUM(Page)
    // Albums and playlists are both drawn as a grid of cards.
    enum class Content { None, Home, Grid, Tracks };
    Q_ENUM(Content)

    explicit PlexBrowsePresenter(QObject *parent = nullptr);

    PlexStore *store() const { return store_; }
    void setStore(PlexStore *store);
    QString currentTrackId() const { return currentTrackId_; }
    void setCurrentTrackId(const QString &id);

    Page page() const;
    Content content() const;
    QString header() const;
    bool showsBack() const;
    bool showsProgress() const;
    bool showsEmptyText() const;
    bool hasError() const;
    QString errorText() const;
    PlexBrowseRows *rows() { return &rows_; }

    // A tap on row `row` of `rows`: opens the playlists, a library, an album or a playlist, or
    // reports a track through `play`.
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void back();
    // Loads the home level again, whichever level failed.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void storeChanged();
    void currentTrackIdChanged();
    void changed();
    // `row` is the track's row in the store's tracks level (PlexStore::trackAt).
    void play(int row);

private:
    QPointer<PlexStore> store_;
    QString currentTrackId_;
    PlexBrowseRows rows_;
};

} // namespace marlune::app
