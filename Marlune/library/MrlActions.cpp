/*
 * Keeps the playing state that song rows read and turns a row position into a request signal.
 * Setters store the new value before they emit, and emit only on a real change, so a slot that
 * reads back sees the new state. The row calls find their song through songAt() and do nothing
 * when the model or the row is missing.
 */
#include "Marlune/library/MrlActions.h"

#include "Marlune/library/MrlRowsModel.h"

#include <QRandomGenerator>

#include <algorithm>

namespace marlune::app {

namespace {

std::optional<Channel> songAt(MrlRowsModel *rows, int index) {
    if (!rows) return std::nullopt;
    const QList<Channel> songs = rows->songs();
    if (index < 0 || index >= songs.size()) return std::nullopt;
    return songs.at(index);
}

} // namespace

void MrlActions::setCurrentId(const QString &id) {
    if (id == currentId_) return;
    // The old id goes out with the signal, so a listener can update the row that stops being
    // current as well as the new one.
    const QString previous = std::exchange(currentId_, id);
    Q_EMIT currentIdChanged(previous);
}

void MrlActions::setPlaying(bool playing) {
    if (playing == isPlaying_) return;
    isPlaying_ = playing;
    Q_EMIT isPlayingChanged();
}

void MrlActions::setFavorites(const QStringList &keys) {
    if (keys == favoritesList_) return;
    favoritesList_ = keys;
    // The set mirrors the list for quick lookups in isFavorite(), so both must change together and
    // before the signal.
    favorites_ = QSet<QString>(keys.begin(), keys.end());
    Q_EMIT favoritesChanged();
}

bool MrlActions::isFavorite(const Channel &song) const {
    return favorites_.contains(channelFavoriteKey(song));
}

void MrlActions::playSong(MrlRowsModel *rows, int index) {
    if (!songAt(rows, index)) return;
    Q_EMIT playQueueRequested(rows->songs(), index);
}

void MrlActions::playAll(MrlRowsModel *rows) {
    if (!rows || rows->songs().isEmpty()) return;
    Q_EMIT playQueueRequested(rows->songs(), 0);
}

void MrlActions::shuffleAll(MrlRowsModel *rows) {
    if (!rows) return;
    QList<Channel> songs = rows->songs();
    if (songs.isEmpty()) return;
    // The shuffle works on a copy, so the rows on screen keep their order.
    std::shuffle(songs.begin(), songs.end(), *QRandomGenerator::global());
    Q_EMIT playQueueRequested(songs, 0);
}

void MrlActions::playNext(MrlRowsModel *rows, int index) {
    if (const auto song = songAt(rows, index)) Q_EMIT playNextRequested(*song);
}

void MrlActions::addToQueue(MrlRowsModel *rows, int index) {
    if (const auto song = songAt(rows, index)) Q_EMIT addToQueueRequested(*song);
}

void MrlActions::toggleFavorite(MrlRowsModel *rows, int index) {
    if (const auto song = songAt(rows, index)) Q_EMIT toggleFavoriteRequested(*song);
}

} // namespace marlune::app

#include "moc_MrlActions.cpp"
