#pragma once
// Favourites as the window reorders and announces them: a drag on the shown favourites list becomes
// a move within the stored favourite keys (keys the list does not show stay in place around it), and
// the change key whose changes make the window publish the widget favourites again and retry a
// pending "Play Channel" request.

#include <QList>
#include <QString>
#include <QStringList>

namespace marlune::app {

// The favourite keys after moving the rows at `sourceOffsets` of the shown list (whose rows have the
// keys `shownKeys`) to `destinationOffset`, an insertion offset counted before the move. A key the
// favourites do not hold moves nothing; a destination at the end of the shown list is the end.
QStringList movedFavorites(const QStringList &favorites, const QStringList &shownKeys,
                           const QList<int> &sourceOffsets, int destinationOffset);

// The favourite keys joined by ",", then "|c", "|m", "|x", "|r" with the provider, Music Choice,
// custom and radio channel counts.
QString favoritesWidgetKey(const QStringList &favorites, qsizetype providerCount, qsizetype musicChoiceCount,
                           qsizetype customCount, qsizetype radioCount);

} // namespace marlune::app
