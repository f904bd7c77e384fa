/*
 * Works out drag geometry, art layers, bar heights and key moves in free functions that depend
 * only on their arguments, and exposes many of them to QML through ListRules methods of the same
 * name. Those wrappers turn undefined or null QVariants into absent optionals and pack structs
 * into maps. In a drag, the slot from rowDragPlacement feeds rowDragShift for the rows stepping
 * aside and rowDragDestination for the drop. The logoPlateColor wrapper also reads the current
 * palette; printing and copying are the methods with outside effects.
 */
#include "Marlune/lists/ListRules.h"

#include "Marlune/lists/PaperGlyph.h"
#include "Marlune/model/Theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace marlune::lists {

MoveActions moveActions(const QList<app::Channel> &channels, const QString &channelId, bool reorderable) {
    MoveActions out;
    if (!reorderable) return out;
    const auto it = std::find_if(channels.cbegin(), channels.cend(),
                                 [&](const app::Channel &c) { return c.id == channelId; });
    // An unknown id gives the same empty result as a list that cannot be reordered.
    if (it == channels.cend()) return out;
    const int i = int(it - channels.cbegin());
    out.index = i;
    if (i > 0) out.upDestination = i - 1;
    // The insertion index counts the moving row as still in place: B at 1 in A, B, C goes to 3,
    // behind C, while 2 would leave it where it is.
    if (i < channels.size() - 1) out.downDestination = i + 2;
    return out;
}

namespace {
// The bands along the edges where a dragged row scrolls the list, and the speed at the very edge.
constexpr double kDragScrollBand = 48;
constexpr double kDragScrollMaxSpeed = 900;
} // namespace

RowDragPlacement rowDragPlacement(double top, double rowHeight, int count) {
    // Also protects the clamp below, whose upper bound would fall under its lower one for an empty
    // list, and the division by rowHeight.
    if (count <= 0 || rowHeight <= 0) return {};
    const double clamped = std::clamp(top, 0.0, (count - 1) * rowHeight);
    // Adding 0.5 before the floor picks the nearest row. With five rows 40 high, top 95 gives slot
    // 2, top 100 gives slot 3, and top 500 is held at 160, slot 4.
    return {clamped, int(std::floor(clamped / rowHeight + 0.5))};
}

std::optional<int> rowDragDestination(int source, int slot) {
    if (source < 0 || slot == source) return std::nullopt;
    // Going down, the source row still counts, hence the extra one: source 1 to slot 3 reports 4.
    // Going up nothing before the slot is removed, so source 3 to slot 1 reports 1.
    return slot > source ? slot + 1 : slot;
}

int rowDragShift(int row, int source, int slot) {
    if (source < 0 || row == source) return 0;
    // With source 1 over slot 3, rows 2 and 3 move up to close the gap; with source 3 over slot 1,
    // the next test moves rows 1 and 2 down.
    if (source < row && row <= slot) return -1;
    if (slot <= row && row < source) return 1;
    return 0;
}

double rowDragScrollSpeed(double y, double top, double bottom) {
    // A short list keeps a middle third where nothing scrolls.
    const double band = std::min(kDragScrollBand, (bottom - top) / 3);
    // An area without height has no band, and the divisions below would have a zero divisor.
    if (band <= 0) return 0;
    // The speed grows linearly across the band and is capped beyond the edge. For an area from 0
    // to 600 the band is 48: y 24 gives -450, y 588 gives 675, and y -10 stays at -900.
    if (y < top + band) return -kDragScrollMaxSpeed * std::min(1.0, (top + band - y) / band);
    if (y > bottom - band) return kDragScrollMaxSpeed * std::min(1.0, (y - (bottom - band)) / band);
    return 0;
}

QColor logoPlateColor(bool logoLoaded, bool darkInk, bool paletteIsLight, const QColor &tile) {
    // Dark ink gets a near-white plate in both palettes so that it stands out. Until the logo has
    // loaded its ink is ignored and the translucent grey below is used.
    if (logoLoaded && darkInk)
        return QColor::fromRgbF(paletteIsLight ? 0.93f : 0.88f, paletteIsLight ? 0.93f : 0.88f,
                                paletteIsLight ? 0.93f : 0.88f);
    if (logoLoaded) return tile;
    return QColor::fromRgbF(118 / 255.0f, 118 / 255.0f, 128 / 255.0f, paletteIsLight ? 0.12f : 0.24f);
}

DaylightArtLayers daylightArtLayers(const std::optional<QString> &coverURL, bool coverIsAlbumArt,
                                    const std::optional<QString> &badgeURL, bool showBadge, bool logoFailed,
                                    bool coverLoaded) {
    DaylightArtLayers out;
    // With album art as the cover, the logo can only come from the badge; otherwise the cover is
    // itself the logo and albumAddress stays empty.
    const std::optional<QString> logo = coverIsAlbumArt ? badgeURL : coverURL;
    out.logoAddress = logo.value_or(QString());
    if (coverIsAlbumArt) out.albumAddress = coverURL.value_or(QString());
    out.logoMissing = !logo.has_value();
    // A logo address that is present but empty loads nothing and never fails: no glyph either.
    out.showGlyph = (!logo.has_value() || logoFailed) && !coverLoaded;
    // Requires a loaded cover while the glyph requires an unloaded one, so the two never show
    // together.
    out.showBadge = showBadge && coverIsAlbumArt && coverLoaded && badgeURL && !badgeURL->isEmpty();
    return out;
}

std::array<double, 3> daylightBarFactors(bool animate, bool phase) {
    // At rest the bars have fixed heights and `phase` is ignored. The two sets below are the end
    // points of the swing.
    if (!animate) return {0.55, 1.0, 0.75};
    if (!phase) return {0.45, 1.0, 0.6};
    return {1.0, 0.5, 0.95};
}

int daylightBarPeriodMs(int index) {
    static constexpr int kPeriods[] = {520, 610, 470};
    return kPeriods[std::clamp(index, 0, 2)];
}

double daylightBarSwing(int index, double elapsedMs) {
    index = std::clamp(index, 0, 2);
    const double period = daylightBarPeriodMs(index);
    // Example for bar 0, period 520: at 780 ms t is 1.5, so u is 0.5 on the way back, eased is
    // 0.5, and the factor is 0.45 + 0.55 * 0.5 = 0.725. Negative times count as 0.
    const double t = std::fmod(std::max(elapsedMs, 0.0), 2 * period) / period; // 0..2: up, then down
    const double u = t < 1 ? t : 2 - t;
    const double eased = u < 0.5 ? 2 * u * u : 1 - (2 - 2 * u) * (2 - 2 * u) / 2; // in-out quad
    // These are the phase end points, not a sorted pair: bar 1 goes from 1.0 to 0.5, so it shrinks
    // while its neighbours grow.
    const double low = daylightBarFactors(true, false)[index], high = daylightBarFactors(true, true)[index];
    return low + (high - low) * eased;
}

double daylightBarsHeight(double artSize) {
    // The cap takes over above an art size of about 73.
    return std::min(artSize * 0.3, 22.0);
}

bool searchBarShowsClear(bool focused, const QString &text, bool hasOnClose) {
    return focused || !text.isEmpty() || hasOnClose;
}

QStringList availableGenres(const QStringList &order, const QMap<QString, QStringList> &genresById) {
    QSet<QString> present;
    for (const QStringList &genres : genresById)
        for (const QString &genre : genres)
            present.insert(genre);
    QStringList out;
    // Walking `order` fixes the sequence; a genre that channels have but `order` lacks is left
    // out, and names must match exactly, including case.
    for (const QString &genre : order)
        if (present.contains(genre)) out.append(genre);
    return out;
}

QString miniPlayerButton(bool hasPlayPause, std::optional<bool> songIsPlaying) {
    // Both conditions are needed: with an unknown playing state the button is "stop" even when
    // play and pause are supported.
    if (hasPlayPause && songIsPlaying)
        return *songIsPlaying ? QStringLiteral("pause") : QStringLiteral("play");
    return QStringLiteral("stop");
}

double progressFillWidth(std::optional<double> fraction, double width) {
    if (!fraction) return 0;
    // Fractions above 1 fill exactly the width, and the max below turns negative ones into no
    // fill.
    if (*fraction >= 1) return width;
    return std::max(0.0, width * *fraction);
}

ScrubberGeometry scrubberGeometry(double fraction, double width) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    const double fill = width * f;
    // The knob starts 7 before the end of the fill but not left of 0: at width 200, fraction 0.5
    // gives fill 100 and knob 93, while 0.02 gives fill 4 and knob 0.
    return {fill, std::max(fill - 7, 0.0)};
}

bool resumeTileIsWordmark(const QString &channelId) {
    return !channelId.startsWith(u"rb-");
}

QString footerDiagnostic(double contentBottomInset) {
    if (contentBottomInset > 0)
        return QStringLiteral("[FavList] chrome-reserve footer height=") +
               shortestDecimal(contentBottomInset);
    return {};
}

std::optional<int> keyboardRow(int key, int current, int count, int pageRows) {
    if (count <= 0) return std::nullopt;
    // A current row left over from a longer list is pulled in first: with current 20 of 10 rows,
    // Up goes to row 8. With -1, Up and Down select row 0, while Page Down moves a page on from
    // it.
    const int from = std::clamp(current, 0, count - 1);
    const int page = std::max(1, pageRows);
    int to = 0;
    switch (key) {
    case Qt::Key_Up:
        to = current < 0 ? 0 : from - 1;
        break;
    case Qt::Key_Down:
        to = current < 0 ? 0 : from + 1;
        break;
    case Qt::Key_PageUp:
        to = from - page;
        break;
    case Qt::Key_PageDown:
        to = from + page;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = count - 1;
        break;
    default:
        return std::nullopt;
    }
    // Page Down from row 8 of 10 with 4 rows a page computes 12 and lands on 9. At an end the
    // result may equal the current row.
    return std::clamp(to, 0, count - 1);
}

namespace {

std::optional<QString> optionalText(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

std::optional<bool> optionalBool(const QVariant &value) {
    // Absent has to stay distinct from false: toBool alone would turn undefined into false, and
    // miniPlayerButton would answer "play" instead of "stop".
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toBool();
}

} // namespace

QColor ListRules::logoPlateColor(bool logoLoaded, bool darkInk) const {
    const auto &palette = app::currentPalette();
    return lists::logoPlateColor(logoLoaded, darkInk, palette.isLight, palette.tile);
}

QVariantMap ListRules::daylightArtLayers(const QVariant &coverURL, bool coverIsAlbumArt,
                                         const QVariant &badgeURL, bool showBadge, bool logoFailed,
                                         bool coverLoaded) const {
    const auto layers = lists::daylightArtLayers(optionalText(coverURL), coverIsAlbumArt,
                                                 optionalText(badgeURL), showBadge, logoFailed, coverLoaded);
    return {{QStringLiteral("logoAddress"), layers.logoAddress},
            {QStringLiteral("albumAddress"), layers.albumAddress},
            {QStringLiteral("showGlyph"), layers.showGlyph},
            {QStringLiteral("showBadge"), layers.showBadge}};
}

QVariantList ListRules::daylightBarFactors(bool animate, bool phase) const {
    const auto f = lists::daylightBarFactors(animate, phase);
    return {f[0], f[1], f[2]};
}

QString ListRules::miniPlayerButton(bool hasPlayPause, const QVariant &songIsPlaying) const {
    return lists::miniPlayerButton(hasPlayPause, optionalBool(songIsPlaying));
}

double ListRules::progressFillWidth(const QVariant &fraction, double width) const {
    std::optional<double> f;
    if (fraction.isValid() && !fraction.isNull()) f = fraction.toDouble();
    return lists::progressFillWidth(f, width);
}

QVariantMap ListRules::scrubberGeometry(double fraction, double width) const {
    const auto g = lists::scrubberGeometry(fraction, width);
    return {{QStringLiteral("fill"), g.fill}, {QStringLiteral("knobX"), g.knobX}};
}

QVariant ListRules::keyboardRow(int key, int current, int count, int pageRows) const {
    const std::optional<int> row = lists::keyboardRow(key, current, count, pageRows);
    // Row 0 is a valid answer, so callers must test for undefined rather than for a falsy value.
    return row ? QVariant(*row) : QVariant();
}

QStringList ListRules::availableGenres(const QStringList &order, const QVariantMap &genresById) const {
    QMap<QString, QStringList> map;
    for (auto it = genresById.cbegin(); it != genresById.cend(); ++it)
        map.insert(it.key(), it.value().toStringList());
    return lists::availableGenres(order, map);
}

void ListRules::printFooterDiagnostic(double contentBottomInset) const {
    const QString line = footerDiagnostic(contentBottomInset);
    if (line.isEmpty()) return;
    std::printf("%s\n", qPrintable(line));
    // Standard output is usually block-buffered when redirected; flushing makes the line appear at
    // once.
    std::fflush(stdout);
}

void ListRules::copyStreamURL(const QString &url) const {
    // Allocated on the heap without a delete because setMimeData hands ownership to the clipboard.
    auto *data = new QMimeData;
    data->setText(url);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace marlune::lists

#include "moc_ListRules.cpp"
