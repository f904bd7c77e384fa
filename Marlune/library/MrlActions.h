#pragma once
// What the main window lends the library browser: the playing channel's id, the playing flag and
// the favourite keys (which song rows read), and the four requests a song row or the play/shuffle
// header makes. The browser plays nothing itself; the window connects the request signals to the
// player. Main thread only.
//
//   MrlActions actions;
//   actions.setCurrentId(id); actions.setPlaying(true); actions.setFavorites(keys);
//   connect(&actions, &MrlActions::playQueueRequested, player, ...);
//   actions.playSong(rows, 3);   // the list's songs and 3

#include "Marlune/model/Records.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

namespace marlune::app {

class MrlRowsModel;

class MrlActions : public QObject {
    Q_OBJECT
    // Empty while nothing plays.
    Q_PROPERTY(QString currentId READ currentId WRITE setCurrentId NOTIFY currentIdChanged FINAL)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlaying NOTIFY isPlayingChanged FINAL)
    Q_PROPERTY(QStringList favorites READ favorites WRITE setFavorites NOTIFY favoritesChanged FINAL)
public:
    using QObject::QObject;

    const QString &currentId() const { return currentId_; }
    void setCurrentId(const QString &id);
    bool isPlaying() const { return isPlaying_; }
    void setPlaying(bool playing);
    QStringList favorites() const { return favoritesList_; }
    void setFavorites(const QStringList &keys);
    bool isCurrent(const Channel &song) const { return !currentId_.isEmpty() && song.id == currentId_; }
    bool isFavorite(const Channel &song) const;

    // A song row's play: every song of its list and the row's position.
    Q_INVOKABLE void playSong(marlune::app::MrlRowsModel *rows, int index);
    // The header's Play (the list from its start) and Shuffle (a shuffled copy from its start).
    Q_INVOKABLE void playAll(marlune::app::MrlRowsModel *rows);
    Q_INVOKABLE void shuffleAll(marlune::app::MrlRowsModel *rows);
    Q_INVOKABLE void playNext(marlune::app::MrlRowsModel *rows, int index);
    Q_INVOKABLE void addToQueue(marlune::app::MrlRowsModel *rows, int index);
    Q_INVOKABLE void toggleFavorite(marlune::app::MrlRowsModel *rows, int index);

Q_SIGNALS:
    void currentIdChanged(const QString &previous);
    void isPlayingChanged();
    void favoritesChanged();
    void playQueueRequested(const QList<marlune::app::Channel> &songs, int start);
    void playNextRequested(const marlune::app::Channel &song);
    void addToQueueRequested(const marlune::app::Channel &song);
    void toggleFavoriteRequested(const marlune::app::Channel &song);

private:
    QString currentId_;
    bool isPlaying_ = true;
    QStringList favoritesList_;
    QSet<QString> favorites_;
};

} // namespace marlune::app
