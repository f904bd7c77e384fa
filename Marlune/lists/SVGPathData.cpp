/*
 * Turns path text into drawing calls in three passes: the text is cut into user-perceived
 * characters, these are grouped into a flat list of letters and numbers, and an interpreter walks
 * that list once and calls the sink. The interpreter remembers the current point, the start of the
 * subpath and the last control points, because relative coordinates, closing and smooth curves
 * depend on earlier commands. Its state lasts for one interpret call, so calls share nothing. The
 * overload that returns a QPainterPath runs the same steps into a sink that records them.
 */
#include "Marlune/lists/SVGPathData.h"

#include <QTextBoundaryFinder>

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace marlune::lists::SVGPathData {

namespace {

// The first code point of a user-perceived character decides its class.
char32_t firstCodePoint(QStringView character) {
    if (character.isEmpty()) return 0;
    // A surrogate without its partner is not combined; it falls through and is classed by its own
    // unit value.
    if (character.size() >= 2 && QChar::isHighSurrogate(character[0].unicode()) &&
        QChar::isLowSurrogate(character[1].unicode()))
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character[0].unicode();
}

// Wider than 0 to 9 on purpose: superscripts and other scripts' digits stay inside the run, so
// "1²3" is one token that reads as 0 instead of the two numbers 1 and 3.
bool isNumeric(char32_t c) {
    return QChar::isNumber(c);
}

// The views point into the caller's text, which must outlive the result.
std::vector<QStringView> characters(QStringView text) {
    std::vector<QStringView> out;
    out.reserve(std::size_t(text.size()));
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    // In pure ASCII, CR LF is the only character made of two units, so the costlier boundary
    // finder is not needed.
    if (ascii) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // CR LF is one character.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                out.push_back(text.sliced(i, 2));
                ++i;
            } else {
                out.push_back(text.sliced(i, 1));
            }
        }
        return out;
    }
    // The finder runs on a copy, but its positions are UTF-16 offsets and so fit the original view
    // as well.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out.push_back(text.sliced(start, end - start));
        start = end;
    }
    return out;
}

} // namespace

// Copies digits and at most one point into a plain string for from_chars, which ignores the
// locale. The sign is handled here because from_chars rejects a leading plus: "-12.5" is converted
// as "12.5" and negated at the end.
double readNumber(QStringView text) {
    std::string ascii;
    ascii.reserve(std::size_t(text.size()));
    bool negative = false;
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        i = 1;
    }
    bool digits = false, nonZero = false, beforePoint = true, nonZeroBeforePoint = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            digits = true;
            if (c != u'0') {
                nonZero = true;
                if (beforePoint) nonZeroBeforePoint = true;
            }
        } else if (c == u'.' && beforePoint) {
            beforePoint = false;
        } else {
            return 0; // another numeric character (a superscript, another script's digit): no number
        }
        ascii += char(c);
    }
    if (!digits) return 0;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // from_chars reports too large and too small with the same error and leaves value unset, so
    // the digits decide: a 1 followed by 400 zeros has a nonzero digit before the point and gives
    // infinity, while "0." with 400 zeros and a 1 gives 0.
    if (error == std::errc::result_out_of_range)
        value = nonZeroBeforePoint ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc() || end != ascii.data() + ascii.size())
        return 0;
    (void)nonZero;
    return negative ? -value : value;
}

// Numbers need no separator between them: a sign or a second point ends the run. "10-5.5.5" gives
// 10, -5.5 and 0.5.
std::vector<Token> tokenize(QStringView text) {
    const std::vector<QStringView> chars = characters(text);
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < chars.size()) {
        const QStringView ch = chars[i];
        const char32_t c = firstCodePoint(ch);
        // A letter with a combining mark is still one command, but its string is longer than one
        // unit, so the interpreter treats it as unknown.
        if (QChar::isLetter(c)) {
            tokens.emplace_back(Command{ch.toString()});
            ++i;
            continue;
        }
        const bool sign = ch == u"-" || ch == u"+";
        if (sign || ch == u"." || isNumeric(c)) {
            QString number;
            std::size_t scan = i;
            // A sign is taken only at the start of a number; inside a run it fails the numeric
            // test and begins the next token.
            if (sign) {
                number += ch;
                ++scan;
            }
            bool sawPoint = false;
            while (scan < chars.size()) {
                const QStringView next = chars[scan];
                if (next == u".") {
                    if (sawPoint) break;
                    sawPoint = true;
                } else if (!isNumeric(firstCodePoint(next))) {
                    break;
                }
                number += next;
                ++scan;
            }
            tokens.emplace_back(readNumber(number));
            i = std::max(scan, i + 1);
            continue;
        }
        ++i; // separators and anything else
    }
    return tokens;
}

namespace {

// Made for a single run: the position only moves forward, and tokens and sink are borrowed, so
// both must outlive the object.
class Interpreter {
public:
    Interpreter(const std::vector<Token> &tokens, PathSink &sink) : tokens_(tokens), sink_(sink) {}

    // A number where a letter could stand repeats the last command, so "L1 2 3 4" draws two lines.
    // The loop ends because each pass consumes a token: either the letter here, or at least one
    // number inside step().
    void run() {
        while (pos_ < tokens_.size()) {
            if (const auto *command = std::get_if<Command>(&tokens_[pos_])) {
                command_ = command->letter;
                ++pos_;
            }
            step();
        }
    }

private:
    bool atNumber() const { return pos_ < tokens_.size() && std::holds_alternative<double>(tokens_[pos_]); }
    // Leaves a letter in place so that it starts the next command: in "L5 H3" the line goes to (5,
    // 0) and H still gets its 3.
    double arg() {
        if (!atNumber()) return 0;
        return std::get<double>(tokens_[pos_++]);
    }
    QPointF point(bool relative, QPointF base) {
        // Two statements, because the order in which constructor arguments are evaluated is not
        // fixed and x must be read before y.
        const double x = arg();
        const double y = arg();
        return relative ? QPointF(base.x() + x, base.y() + y) : QPointF(x, y);
    }

    void step() {
        // A null letter matches no case and ends in the default branch.
        const QChar letter = command_.size() == 1 ? command_[0] : QChar();
        const bool relative = letter.isLower();
        const char16_t upper = letter.toUpper().unicode();
        // The point before the command; all points of a relative curve are offsets from it, not
        // from each other.
        const QPointF base = current_;
        bool cubic = false, quad = false;
        switch (upper) {
        case u'M': {
            current_ = start_ = point(relative, base);
            sink_.moveTo(current_);
            // Further pairs after a move are lines of the same kind: "m1 1 2 2" moves by (1, 1),
            // then draws a line by (2, 2).
            command_ = relative ? QStringLiteral("l") : QStringLiteral("L");
            break;
        }
        case u'L':
            current_ = point(relative, base);
            sink_.lineTo(current_);
            break;
        case u'H': {
            const double x = arg();
            current_ = QPointF(relative ? base.x() + x : x, base.y());
            sink_.lineTo(current_);
            break;
        }
        case u'V': {
            const double y = arg();
            current_ = QPointF(base.x(), relative ? base.y() + y : y);
            sink_.lineTo(current_);
            break;
        }
        case u'C': {
            const QPointF c1 = point(relative, base), c2 = point(relative, base), end = point(relative, base);
            sink_.cubicTo(c1, c2, end);
            lastCubic_ = c2;
            current_ = end;
            cubic = true;
            break;
        }
        case u'S': {
            // The first control point mirrors the previous one about the current point: with base
            // (10, 10) and last control (8, 6) it is (12, 14). Without a cubic directly before, it
            // is the current point itself.
            const QPointF c1 = cubicFlag_ ? 2 * base - lastCubic_ : base;
            const QPointF c2 = point(relative, base), end = point(relative, base);
            sink_.cubicTo(c1, c2, end);
            lastCubic_ = c2;
            current_ = end;
            cubic = true;
            break;
        }
        case u'Q': {
            const QPointF c = point(relative, base), end = point(relative, base);
            sink_.quadTo(c, end);
            lastQuad_ = c;
            current_ = end;
            quad = true;
            break;
        }
        case u'T': {
            const QPointF c = quadFlag_ ? 2 * base - lastQuad_ : base;
            const QPointF end = point(relative, base);
            sink_.quadTo(c, end);
            // Stores the mirrored point, so a chain of T commands keeps reflecting from one curve
            // to the next.
            lastQuad_ = c;
            current_ = end;
            quad = true;
            break;
        }
        case u'A': {
            const double rx = arg(), ry = arg(), rotation = arg(), large = arg(), sweep = arg();
            const QPointF end = point(relative, base);
            arc(base, end, rx, ry, rotation, large != 0, sweep != 0);
            current_ = end;
            break;
        }
        case u'Z':
            sink_.close();
            current_ = start_;
            // Z reads no arguments, so a number after it has to be dropped here or run() would
            // never advance.
            if (atNumber()) ++pos_;
            break;
        default:
            // Unknown letter: nothing drawn, the next token (whatever it is) is dropped.
            if (pos_ < tokens_.size()) ++pos_;
            break;
        }
        // Set after every command, so anything in between breaks the reflection: an S after C and
        // L starts from the current point.
        cubicFlag_ = cubic;
        quadFlag_ = quad;
    }

    // Finds the ellipse's centre from the two end points, then draws the arc as up to four cubics.
    // Equal end points draw nothing, and a zero radius draws a straight line.
    void arc(QPointF from, QPointF to, double rx, double ry, double degrees, bool large, bool sweep) {
        const double x1 = from.x(), y1 = from.y(), x2 = to.x(), y2 = to.y();
        if (x1 == x2 && y1 == y2) return;
        if (rx == 0 || ry == 0) {
            sink_.lineTo(to);
            return;
        }
        rx = std::abs(rx);
        ry = std::abs(ry);
        const double phi = degrees * std::numbers::pi / 180;
        const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
        const double xp = cosPhi * dx + sinPhi * dy;
        const double yp = cosPhi * dy - sinPhi * dx;
        // Above 1 the radii are too small to span the end points and are scaled up just enough.
        // From (0, 0) to (10, 0) with radii 2, lambda is 6.25, so both grow by 2.5 to 5.
        const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double denominator = rx * rx * yp * yp + ry * ry * xp * xp;
        double coefficient = 0;
        if (denominator != 0) {
            const double quotient = (rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp) / denominator;
            // After scaling, rounding can push the quotient slightly below zero, and the root
            // would then be NaN.
            coefficient = std::sqrt(quotient > 0 ? quotient : 0);
        }
        // Two centres fit, and the flags choose one. From (0, 0) to (6, 0) with radius 5 the
        // coefficient is 4/3: sweep alone gives centre (3, 4), equal flags give (3, -4).
        if (large == sweep) coefficient = -coefficient;
        const double cxp = coefficient * rx * yp / ry;
        const double cyp = -coefficient * ry * xp / rx;
        const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2;
        const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2;
        const double ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
        const double vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
        const double theta1 = std::atan2(uy, ux);
        double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        // atan2 gives the shorter turn, so a full turn is added or removed to match the sweep
        // direction: -60 degrees with sweep set becomes 300, drawn as four segments of 75.
        if (sweep && delta < 0) delta += 2 * std::numbers::pi;
        if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
        // Non-finite input (a digit run beyond double range) makes no segments rather than a
        // nonsense count: the arc's end point is still reached by the caller's current point.
        const double count = std::ceil(std::abs(delta) / (std::numbers::pi / 2));
        if (!std::isfinite(count) || !std::isfinite(cx) || !std::isfinite(cy)) return;
        const int n = std::max(1, int(std::min(count, 4.0)));
        const double step = delta / n;
        // Handle length for a cubic that follows the arc, about 0.5523 for a quarter turn. It
        // takes the sign of step, so the handles also point the right way when the arc runs
        // backwards.
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        auto pointAt = [&](double t) {
            return QPointF(cx + rx * cosPhi * std::cos(t) - ry * sinPhi * std::sin(t),
                           cy + rx * sinPhi * std::cos(t) + ry * cosPhi * std::sin(t));
        };
        auto derivative = [&](double t) {
            return QPointF(-rx * cosPhi * std::sin(t) - ry * sinPhi * std::cos(t),
                           -rx * sinPhi * std::sin(t) + ry * cosPhi * std::cos(t));
        };
        double t1 = theta1;
        for (int i = 0; i < n; ++i) {
            const double t2 = t1 + step;
            sink_.cubicTo(pointAt(t1) + k * derivative(t1), pointAt(t2) - k * derivative(t2), pointAt(t2));
            t1 = t2;
        }
    }

    const std::vector<Token> &tokens_;
    PathSink &sink_;
    std::size_t pos_ = 0;
    QString command_ = QStringLiteral("M");
    // These start at (0, 0), so a path that begins with a relative move or without any move counts
    // from the origin.
    QPointF current_, start_, lastCubic_, lastQuad_;
    bool cubicFlag_ = false, quadFlag_ = false;
};

class PainterPathSink : public PathSink {
public:
    QPainterPath path;
    void moveTo(QPointF p) override { path.moveTo(p); }
    void lineTo(QPointF p) override { path.lineTo(p); }
    void cubicTo(QPointF c1, QPointF c2, QPointF p) override { path.cubicTo(c1, c2, p); }
    void quadTo(QPointF c, QPointF p) override { path.quadTo(c, p); }
    void close() override { path.closeSubpath(); }
};

} // namespace

void interpret(const std::vector<Token> &tokens, PathSink &sink) {
    Interpreter(tokens, sink).run();
}

void parse(QStringView text, PathSink &sink) {
    interpret(tokenize(text), sink);
}

QPainterPath parse(QStringView text) {
    PainterPathSink sink;
    parse(text, sink);
    // QPainterPath starts with the odd-even rule, while SVG fills by nonzero winding unless told
    // otherwise.
    sink.path.setFillRule(Qt::WindingFill);
    return sink.path;
}

} // namespace marlune::lists::SVGPathData
