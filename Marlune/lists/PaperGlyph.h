#pragma once
// The paper look's icon set: outlines on a 24-unit grid, parsed once per process from SVG path data,
// drawn filled (winding rule) and/or stroked at width x size/24 with round caps and joins.
//
//   PaperIcon { glyph: "starFill"; color: Theme.coral; width: 22; height: 22 }   // import Marlune.Lists

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace marlune::lists {

struct PaperGlyph {
    QList<QPainterPath> paths;
    double width = 1.8;
    bool fill = false;

    // By name: search, cast, settings, chevronDown, more, close, previous, next, stop, pause, play,
    // heart, heartFill, star, starFill, radio, friends, server, music, broadcast, list. Null for others.
    static const PaperGlyph *named(const QString &name);
    static QStringList names();
    // The glyph name of a main-window tab number (0 satellite ... 7 personal server), "more" otherwise.
    static QString forTab(int tab);
};

// Shortest decimal that reads back to the same double, with ".0" after whole numbers, never the
// locale's separator: 11 -> "11.0", 4.5 -> "4.5", -13 -> "-13.0", 84 -> "84.0".
QString shortestDecimal(double value);
// Path text of a circle: a move to its leftmost point and two relative half-circle arcs.
QString svgCirclePath(double cx, double cy, double r);
// Path text of a rounded rectangle, clockwise from the end of the top-left corner.
QString svgRoundedRectPath(double x, double y, double width, double height, double r);

class PaperIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph NOTIFY glyphChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
public:
    explicit PaperIcon(QQuickItem *parent = nullptr);
    QString glyph() const { return glyph_; }
    void setGlyph(const QString &glyph);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    void paint(QPainter *painter) override;
    Q_INVOKABLE static QString glyphForTab(int tab) { return PaperGlyph::forTab(tab); }

Q_SIGNALS:
    void glyphChanged();
    void colorChanged();

private:
    QString glyph_;
    QColor color_ = Qt::black;
};

} // namespace marlune::lists
