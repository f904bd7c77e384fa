#pragma once
// The small decisions of the list views, as pure functions (unit-tested) and as the QML singleton
// `ListRules` the views call. Nothing here touches a store.

#include "Marlune/model/Records.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

namespace marlune::lists {

// "Move Up" / "Move Down" of a row in a list the user may reorder: the row (first occurrence of its
// id) moves with onMove({index}, destination); the destination is an insertion index counted before
// the move, so one place down is index + 2.
struct MoveActions {
    std::optional<int> index;
    std::optional<int> upDestination;
    std::optional<int> downDestination;
    bool operator==(const MoveActions &) const = default;
};
MoveActions moveActions(const QList<app::Channel> &channels, const QString &channelId, bool reorderable);

// Dragging a row of a list the user may reorder (rows of equal height; positions count from the first
// row's top). The lifted row follows the pointer but stays between the first and the last row; it
// would land in `slot`, the row nearest to it.
struct RowDragPlacement {
    double top = 0;
    int slot = 0;
    bool operator==(const RowDragPlacement &) const = default;
};
RowDragPlacement rowDragPlacement(double top, double rowHeight, int count);
// What a drop reports: the insertion index counted before the move (as the move actions use), or none
// when the row lands where it started.
std::optional<int> rowDragDestination(int source, int slot);
// How far a row steps aside while row `source` hovers over `slot`: -1 (one row up) for the rows it
// passed going down, +1 for those it passed going up, else 0. No drag (source -1): 0.
int rowDragShift(int row, int source, int slot);
// Scrolling while a row is dragged, in points per second, for a pointer at `y` over a list whose rows
// show between `top` and `bottom` (floating controls may cover the list below `bottom`): negative in
// the band along the top, positive in the band along the bottom and below it, faster nearer the edge,
// 0 elsewhere.
double rowDragScrollSpeed(double y, double top, double bottom);

// The plate behind a station logo.
QColor logoPlateColor(bool logoLoaded, bool darkInk, bool paletteIsLight, const QColor &tile);

// Which layers of the Daylight art show, from its inputs and what has loaded.
struct DaylightArtLayers {
    QString logoAddress;  // "" when there is none
    QString albumAddress; // "" when the cover is not album art
    bool logoMissing = false;
    bool showGlyph = false;
    bool showBadge = false;
    bool operator==(const DaylightArtLayers &) const = default;
};
DaylightArtLayers daylightArtLayers(const std::optional<QString> &coverURL, bool coverIsAlbumArt,
                                    const std::optional<QString> &badgeURL, bool showBadge, bool logoFailed,
                                    bool coverLoaded);

// Height factors of the three Daylight bars.
std::array<double, 3> daylightBarFactors(bool animate, bool phase);
double daylightBarsHeight(double artSize);
// How long bar `index` takes to swing from its low to its high height (and as long back).
int daylightBarPeriodMs(int index);
// Bar `index`'s height factor `elapsedMs` into its swing (low, eased to high, eased back to low): the
// bars' steps where they move at a lower rate than the display's.
double daylightBarSwing(int index, double elapsedMs);

// Whether the floating search bar shows its clear button.
bool searchBarShowsClear(bool focused, const QString &text, bool hasOnClose);

// The genre chips: entries of `order` that some channel has, in order (repeats kept).
QStringList availableGenres(const QStringList &order, const QMap<QString, QStringList> &genresById);

// The paper mini player's middle button: "pause", "play" or "stop".
QString miniPlayerButton(bool hasPlayPause, std::optional<bool> songIsPlaying);
// Width of the mini player's progress fill for a fraction (none: no fill).
double progressFillWidth(std::optional<double> fraction, double width);
// The paper scrubber: fill width and the knob's x offset.
struct ScrubberGeometry {
    double fill = 0;
    double knobX = 0;
};
ScrubberGeometry scrubberGeometry(double fraction, double width);

// Whether the paper resume bar keeps a logo margin: radio-directory ("rb-") logos are pictures and fill
// the tile, other channel logos are wordmarks.
bool resumeTileIsWordmark(const QString &channelId);

// The diagnostic line printed when the reorderable list's footer comes on screen; none without an
// inset: the window's layouts put their bottom chrome below the lists, not over them, so no inset is
// the right measure there.
QString footerDiagnostic(double contentBottomInset);

// The row a key moves a list's current row to: Up and Down one row, Page Up and Page Down `pageRows`
// rows, Home and End the first and the last row, never past either end; none for other keys and in
// an empty list. A list with no current row yet starts from its first row.
std::optional<int> keyboardRow(int key, int current, int count, int pageRows);

class ListRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QColor logoPlateColor(bool logoLoaded, bool darkInk) const;
    // {logoAddress, albumAddress, showGlyph, showBadge}; undefined addresses count as absent.
    Q_INVOKABLE QVariantMap daylightArtLayers(const QVariant &coverURL, bool coverIsAlbumArt,
                                              const QVariant &badgeURL, bool showBadge, bool logoFailed,
                                              bool coverLoaded) const;
    Q_INVOKABLE QVariantList daylightBarFactors(bool animate, bool phase) const;
    Q_INVOKABLE double daylightBarsHeight(double artSize) const { return lists::daylightBarsHeight(artSize); }
    Q_INVOKABLE int daylightBarPeriodMs(int index) const { return lists::daylightBarPeriodMs(index); }
    Q_INVOKABLE double daylightBarSwing(int index, double elapsedMs) const {
        return lists::daylightBarSwing(index, elapsedMs);
    }
    Q_INVOKABLE bool searchBarShowsClear(bool focused, const QString &text, bool hasOnClose) const {
        return lists::searchBarShowsClear(focused, text, hasOnClose);
    }
    Q_INVOKABLE QString miniPlayerButton(bool hasPlayPause, const QVariant &songIsPlaying) const;
    Q_INVOKABLE double progressFillWidth(const QVariant &fraction, double width) const;
    Q_INVOKABLE QVariantMap scrubberGeometry(double fraction, double width) const;
    Q_INVOKABLE bool resumeTileIsWordmark(const QString &channelId) const {
        return lists::resumeTileIsWordmark(channelId);
    }
    Q_INVOKABLE int rowDragShift(int row, int source, int slot) const {
        return lists::rowDragShift(row, source, slot);
    }
    Q_INVOKABLE QStringList availableGenres(const QStringList &order, const QVariantMap &genresById) const;
    // The row, or undefined when the key does not move the current row.
    Q_INVOKABLE QVariant keyboardRow(int key, int current, int count, int pageRows) const;
    // Prints the footer's diagnostic line, if any, to standard output.
    Q_INVOKABLE void printFooterDiagnostic(double contentBottomInset) const;
    // Puts a stream address on the clipboard as plain text, marked secret so clipboard managers do not
    // keep it (it may hold a password).
    Q_INVOKABLE void copyStreamURL(const QString &url) const;
};

} // namespace marlune::lists
