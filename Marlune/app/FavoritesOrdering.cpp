/*
 * Works out a new order for the stored favourites after a drag, and builds the text by which the
 * window notices changes. Both functions are pure: they take lists and counts and touch no store.
 */
#include "Marlune/app/FavoritesOrdering.h"

#include <algorithm>
#include <set>

namespace marlune::app {

QStringList movedFavorites(const QStringList &favorites, const QStringList &shownKeys,
                           const QList<int> &sourceOffsets, int destinationOffset) {
    QList<int> offsets = sourceOffsets;
    std::sort(offsets.begin(), offsets.end());
    // Rows become positions in the stored list; the set drops duplicates and keeps stored order,
    // while rows out of range or unknown are skipped.
    std::set<qsizetype> positions;
    for (const int offset : offsets) {
        if (offset < 0 || offset >= shownKeys.size()) continue;
        const qsizetype position = favorites.indexOf(shownKeys[offset]);
        if (position >= 0) positions.insert(position);
    }
    qsizetype destination = favorites.size();
    if (destinationOffset >= 0 && destinationOffset < shownKeys.size()) {
        const qsizetype position = favorites.indexOf(shownKeys[destinationOffset]);
        if (position >= 0) destination = position;
    }
    if (positions.empty()) return favorites;

    // A list move: the moved keys keep their order and go before the key at the destination.
    QStringList moved;
    // Example: a, b, c, d with row 0 dropped at 2. "a" goes to moved; at "c" rest holds only "b",
    // so insertAt is 1 and the result is b, a, c, d.
    QStringList rest;
    qsizetype insertAt = 0;
    for (qsizetype i = 0; i < favorites.size(); ++i) {
        if (i == destination) insertAt = rest.size();
        if (positions.contains(i))
            moved.append(favorites[i]);
        else
            rest.append(favorites[i]);
    }
    if (destination >= favorites.size()) insertAt = rest.size();
    for (qsizetype i = 0; i < moved.size(); ++i)
        rest.insert(insertAt + i, moved[i]);
    return rest;
}

QString favoritesWidgetKey(const QStringList &favorites, qsizetype providerCount, qsizetype musicChoiceCount,
                           qsizetype customCount, qsizetype radioCount) {
    // Two favourites a and b with counts 10, 0, 2 and 5 give "a,b|c10|m0|x2|r5".
    return favorites.join(u',') + u"|c" + QString::number(providerCount) + u"|m" +
           QString::number(musicChoiceCount) + u"|x" + QString::number(customCount) + u"|r" +
           QString::number(radioCount);
}

} // namespace marlune::app
