#pragma once
// SVG 1.1 path data ("M10 10h5a2 2 0 0 1 4 0z") interpreted into move, line, cubic, quadratic and
// close operations, with elliptical arcs turned into cubic segments. It never fails: text that breaks
// the notation degrades by fixed rules (a missing number is 0 and consumes nothing, an unknown letter
// drops the token after it, numbers after Z are dropped, "e" is a letter, not an exponent). Numbers are
// read without the locale. Pure: any thread.
//
//   QPainterPath path = SVGPathData::parse(u"M3 5h18v14h-6");

#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <variant>
#include <vector>

namespace marlune::lists {

namespace SVGPathData {

struct Command {
    QString letter; // one user-perceived character
    bool operator==(const Command &) const = default;
};
using Token = std::variant<Command, double>;

std::vector<Token> tokenize(QStringView text);

// Receives the path operations in order.
class PathSink {
public:
    virtual ~PathSink() = default;
    virtual void moveTo(QPointF p) = 0;
    virtual void lineTo(QPointF p) = 0;
    virtual void cubicTo(QPointF c1, QPointF c2, QPointF p) = 0;
    virtual void quadTo(QPointF c, QPointF p) = 0;
    virtual void close() = 0;
};

void interpret(const std::vector<Token> &tokens, PathSink &sink);
void parse(QStringView text, PathSink &sink);
QPainterPath parse(QStringView text);

// A number's text as the tokenizer reads it ("-", ".", "-." and other non-numbers give 0; a digit run
// too large for a double gives infinity).
double readNumber(QStringView text);

} // namespace SVGPathData

} // namespace marlune::lists
