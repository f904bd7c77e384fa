/*
 * Turns a table of icon descriptions into painter paths and paints one of them, chosen by name.
 * definitions() holds SVG path text, partly written out and partly built by the circle and
 * rectangle helpers; glyphs() parses it into one shared hash on first use, and named() hands out
 * pointers into that hash. PaperIcon keeps just a name and a colour and looks the glyph up again
 * on each paint, so its setters only store, emit and call update().
 */
#include "Marlune/lists/PaperGlyph.h"

#include "Marlune/lists/SVGPathData.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPainter>

#include <charconv>
#include <cmath>
#include <mutex>

namespace marlune::lists {

Q_LOGGING_CATEGORY(lcGlyphs, "marlune.glyphs")

QString shortestDecimal(double value) {
    char buffer[64];
    // With no format given, to_chars picks plain or exponent form, whichever is shorter: 6.5 gives
    // "6.5", 100000 gives "1e+05".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return QStringLiteral("0.0");
    QString text = QString::fromLatin1(buffer, end - buffer);
    // 11 arrives as "11" and gets its ".0" here. Exponent text is left alone, since "1e+05.0" is
    // no number, and isfinite keeps "inf" and "nan" free of the suffix.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

QString svgCirclePath(double cx, double cy, double r) {
    // Two half arcs are needed because SVG omits an arc that ends where it starts. Centre 11, 11
    // with radius 6.5 moves to 4.5 11.0, then arcs 13.0 right and 13.0 back.
    const QString rr = shortestDecimal(r) + u' ' + shortestDecimal(r);
    return u'M' + shortestDecimal(cx - r) + u' ' + shortestDecimal(cy) + u'a' + rr + u" 0 1 0 " +
           shortestDecimal(2 * r) + u" 0a" + rr + u" 0 1 0 " + shortestDecimal(-2 * r) + u" 0";
}

QString svgRoundedRectPath(double x, double y, double width, double height, double r) {
    const QString rr = shortestDecimal(r) + u' ' + shortestDecimal(r);
    // Each corner ends r away on both axes, which leaves width - 2r and height - 2r for the
    // straight sides: 6, 6, 12, 12 with r 1.5 starts at 7.5 6.0 and has sides of 9.0. Keep r
    // within half the shorter side, or the sides turn negative and run backwards.
    const QString corner = u'a' + rr + u" 0 0 1 ";
    return u'M' + shortestDecimal(x + r) + u' ' + shortestDecimal(y) + u'h' + shortestDecimal(width - 2 * r) +
           corner + shortestDecimal(r) + u' ' + shortestDecimal(r) + u'v' + shortestDecimal(height - 2 * r) +
           corner + shortestDecimal(-r) + u' ' + shortestDecimal(r) + u'h' +
           shortestDecimal(-(width - 2 * r)) + corner + shortestDecimal(-r) + u' ' + shortestDecimal(-r) +
           u'v' + shortestDecimal(-(height - 2 * r)) + corner + shortestDecimal(r) + u' ' +
           shortestDecimal(-r) + u'z';
}

namespace {

// One table row before parsing. Each entry of texts becomes a path of its own, width is in units
// of the 24 grid, and fill adds a filled shape beneath the stroke instead of replacing it.
struct Definition {
    const char *name;
    QStringList texts;
    double width;
    bool fill;
};

QList<Definition> definitions() {
    const auto c = [](double cx, double cy, double r) { return svgCirclePath(cx, cy, r); };
    const auto rr = [](double x, double y, double w, double h, double r) {
        return svgRoundedRectPath(x, y, w, h, r);
    };
    const QString heart =
        QStringLiteral("M12 20s-7-4.4-7-10a4 4 0 0 1 7-2.6A4 4 0 0 1 19 10c0 5.6-7 10-7 10z");
    const QString star =
        QStringLiteral("M12 3l2.8 5.7 6.2.9-4.5 4.4 1.1 6.2L12 17.3 6.4 20.2l1.1-6.2L3 9.6l6.2-.9L12 3z");
    // A stroke adds half its width around a filled shape, so the dots of "more", radius 1.4, are
    // drawn at 1.4 + 0.9 = 2.3. In "list" the h.01 pieces are almost without length; the round
    // caps turn them into dots.
    return {
        {"search", {c(11, 11, 6.5), QStringLiteral("M20 20l-4-4")}, 1.8, false},
        {"cast",
         {QStringLiteral("M3 17a4 4 0 0 1 4 4M3 13a8 8 0 0 1 8 8M3 9a12 12 0 0 1 12 12"),
          QStringLiteral("M3 5h18v14h-6")},
         1.8,
         false},
        {"settings",
         {c(12, 12, 3),
          QStringLiteral(
              "M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 "
              "0-1 "
              "1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 "
              "1-2.8-2.8l.1-.1a1.7 "
              "1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 "
              "0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 "
              "4 "
              "0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 "
              "1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z")},
         1.8,
         false},
        {"chevronDown", {QStringLiteral("M6 9l6 6 6-6")}, 1.8, false},
        {"more", {c(5, 12, 1.4), c(12, 12, 1.4), c(19, 12, 1.4)}, 1.8, true},
        {"close", {QStringLiteral("M6 6l12 12M18 6L6 18")}, 1.8, false},
        {"previous", {QStringLiteral("M19 5v14L8 12l11-7z"), QStringLiteral("M6 5v14")}, 1.8, false},
        {"next", {QStringLiteral("M5 5v14l11-7L5 5z"), QStringLiteral("M18 5v14")}, 1.8, false},
        {"stop", {rr(6, 6, 12, 12, 1.5)}, 1.8, true},
        {"pause", {QStringLiteral("M7 4h4v16H7zM13 4h4v16h-4z")}, 2.2, true},
        {"play", {QStringLiteral("M8 5v14l11-7L8 5z")}, 2.2, true},
        {"heart", {heart}, 1.8, false},
        {"heartFill", {heart}, 1.8, true},
        {"star", {star}, 1.8, false},
        {"starFill", {star}, 1.8, true},
        {"radio",
         {rr(3, 8, 18, 12, 2), c(8.5, 14, 2.5), QStringLiteral("M14 12h4M14 16h4M6 8l10-5")},
         1.8,
         false},
        {"friends",
         {c(9, 8, 3.5), QStringLiteral("M2.5 20a6.5 6.5 0 0 1 13 0"), c(17, 9, 2.5),
          QStringLiteral("M15.5 20h6a5 5 0 0 0-4.5-5")},
         1.8,
         false},
        {"server", {rr(3, 4, 18, 6, 1.5), rr(3, 14, 18, 6, 1.5), c(7, 7, 1), c(7, 17, 1)}, 1.8, false},
        {"music", {QStringLiteral("M9 18V5l12-2v13"), c(6, 18, 3), c(18, 16, 3)}, 1.8, false},
        {"broadcast",
         {c(12, 12, 2),
          QStringLiteral("M16.24 7.76a6 6 0 0 1 0 8.49m-8.48-.01a6 6 0 0 1 0-8.49m11.31-2.82a10 10 0 "
                         "0 1 0 14.14m-14.14 0a10 10 0 0 1 0-14.14")},
         1.8,
         false},
        {"list", {QStringLiteral("M8 6h13M8 12h13M8 18h13M3 6h.01M3 12h.01M3 18h.01")}, 1.8, false},
    };
}

// Built once, on first use from any thread; kept for the life of the process.
const QHash<QString, PaperGlyph> &glyphs() {
    static const QHash<QString, PaperGlyph> table = [] {
        QHash<QString, PaperGlyph> out;
        for (const Definition &d : definitions()) {
            PaperGlyph glyph;
            glyph.width = d.width;
            glyph.fill = d.fill;
            for (const QString &text : d.texts)
                glyph.paths.append(SVGPathData::parse(text));
            // A repeated name would silently replace the earlier entry, so names must be unique.
            out.insert(QLatin1String(d.name), glyph);
        }
        return out;
    }();
    return table;
}

} // namespace

const PaperGlyph *PaperGlyph::named(const QString &name) {
    const auto it = glyphs().constFind(name);
    // Points into the shared const table: callers must not delete it, and it stays valid because
    // the table is not changed after it is built.
    return it == glyphs().cend() ? nullptr : &*it;
}

QStringList PaperGlyph::names() {
    QStringList out = glyphs().keys();
    out.sort();
    return out;
}

QString PaperGlyph::forTab(int tab) {
    static const char *const kTabs[] = {"radio",     "music", "star",    "server",
                                        "broadcast", "list",  "friends", "server"};
    // The bound must follow the size of kTabs. Tabs 3 and 7 share "server".
    if (tab < 0 || tab > 7) return QStringLiteral("more");
    return QLatin1String(kTabs[tab]);
}

PaperIcon::PaperIcon(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(24, 24);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
}

void PaperIcon::setGlyph(const QString &glyph) {
    if (glyph == glyph_) return;
    glyph_ = glyph;
    // An unknown name is still stored and announced; paint() then draws nothing. An empty name
    // logs nothing.
    if (!glyph.isEmpty() && !PaperGlyph::named(glyph))
        qCWarning(lcGlyphs, "PaperIcon: no glyph named \"%s\"", qPrintable(glyph));
    Q_EMIT glyphChanged();
    update();
}

void PaperIcon::setColor(const QColor &color) {
    if (color == color_) return;
    color_ = color;
    Q_EMIT colorChanged();
    update();
}

void PaperIcon::paint(QPainter *painter) {
    const PaperGlyph *glyph = PaperGlyph::named(glyph_);
    if (!glyph) return;
    // The grid is fitted to the shorter side and centred: a 30 by 24 item gets scale 1 and a shift
    // of 3 to the right.
    const double side = std::min(width(), height());
    const double scale = side / 24;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    QTransform transform;
    transform.scale(scale, scale);
    // The paths are scaled, not the painter, so the pen width must be scaled too: 1.8 at size 22
    // gives 1.65.
    QPen pen(color_, glyph->width * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    for (const QPainterPath &path : glyph->paths) {
        QPainterPath scaled = transform.map(path);
        // Set on the mapped copy, since the table's path is shared; QPainterPath defaults to
        // odd-even filling.
        scaled.setFillRule(Qt::WindingFill);
        if (glyph->fill) painter->fillPath(scaled, color_);
        painter->strokePath(scaled, pen);
    }
}

} // namespace marlune::lists

#include "moc_PaperGlyph.cpp"
