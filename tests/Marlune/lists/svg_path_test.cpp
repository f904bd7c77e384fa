// The SVG path-data interpreter through a recording sink, and the paper glyphs built on it.
#include "Marlune/lists/PaperGlyph.h"
#include "Marlune/lists/SVGPathData.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <clocale>
#include <cmath>
#include <numbers>

using namespace marlune::lists;
using namespace Qt::StringLiterals;

namespace {

// Keeps the calls of one parse in two parallel lists: ops as text rounded to 10 significant digits
// for comparing whole paths, points unrounded for numeric checks. A close adds an empty point
// list, so indexing points.back() needs a drawing call to have come last.
struct Recorder : SVGPathData::PathSink {
    QStringList ops;
    std::vector<std::vector<QPointF>> points;
    void add(const char *op, std::vector<QPointF> p) {
        QString text = QLatin1String(op);
        for (const QPointF &q : p)
            text += u' ' + QString::number(q.x(), 'g', 10) + u',' + QString::number(q.y(), 'g', 10);
        ops << text;
        points.push_back(std::move(p));
    }
    void moveTo(QPointF p) override { add("M", {p}); }
    void lineTo(QPointF p) override { add("L", {p}); }
    void cubicTo(QPointF a, QPointF b, QPointF p) override { add("C", {a, b, p}); }
    void quadTo(QPointF c, QPointF p) override { add("Q", {c, p}); }
    void close() override { add("Z", {}); }
};

QStringList record(const QString &text) {
    Recorder r;
    SVGPathData::parse(text, r);
    return r.ops;
}

// Kept apart from its test so that the locale test can run the same table again.
void expectTable() {
    struct Case {
        const char *text;
        QStringList ops;
    };
    // Missing numbers count as 0, so L5 draws to 5,0. In M1e2 3 the e is an unknown letter, not an
    // exponent: M gets 1 and a missing 0, and 2 and 3 are dropped. S and T mirror the last control
    // point of their own kind of curve, so (2,2) about (3,3) gives (4,4); after another command
    // the current point serves instead. The arc flags 01 read as one number, which shifts the
    // rest: the end becomes 0,0, the start, and nothing is drawn.
    const Case cases[] = {
        {"", {}},
        {" , ,", {}},
        {"M10 10 20 20", {u"M 10,10"_s, u"L 20,20"_s}},
        {"m1 1 2 2", {u"M 1,1"_s, u"L 3,3"_s}},
        {"10 10 20 20", {u"M 10,10"_s, u"L 20,20"_s}},
        {"M0 0L5", {u"M 0,0"_s, u"L 5,0"_s}},
        {"M0 0L", {u"M 0,0"_s, u"L 0,0"_s}},
        {"M1.5.5", {u"M 1.5,0.5"_s}},
        {"M-1-2", {u"M -1,-2"_s}},
        {"M+3 4", {u"M 3,4"_s}},
        {"M1e2 3", {u"M 1,0"_s}},
        {"M0 0C1 1 2 2 3 3S5 5 6 6", {u"M 0,0"_s, u"C 1,1 2,2 3,3"_s, u"C 4,4 5,5 6,6"_s}},
        {"M0 0L3 3S5 5 6 6", {u"M 0,0"_s, u"L 3,3"_s, u"C 3,3 5,5 6,6"_s}},
        {"M0 0Q1 1 2 2T4 4", {u"M 0,0"_s, u"Q 1,1 2,2"_s, u"Q 3,3 4,4"_s}},
        {"M0 0C1 1 2 2 3 3T5 5", {u"M 0,0"_s, u"C 1,1 2,2 3,3"_s, u"Q 3,3 5,5"_s}},
        {"M0 0A0 5 0 0 1 10 0", {u"M 0,0"_s, u"L 10,0"_s}},
        {"M3 3A5 5 0 0 1 3 3", {u"M 3,3"_s}},
        {"M0 0A5 5 0 01 10 0", {u"M 0,0"_s}},
        {"M0 0h5v5H0z 7", {u"M 0,0"_s, u"L 5,0"_s, u"L 5,5"_s, u"L 0,5"_s, u"Z"_s}},
        // After Z the current point is the subpath start; relative numbers build on it.
        {"M1 1h2zl1 0", {u"M 1,1"_s, u"L 3,1"_s, u"Z"_s, u"L 2,1"_s}},
        // Every number after an unknown letter is dropped one token at a time; a command ends it.
        {"M0 0k1 2 3L4 4", {u"M 0,0"_s, u"L 4,4"_s}},
        {"M0 0Zk", {u"M 0,0"_s, u"Z"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(record(QString::fromLatin1(c.text)), c.ops);
    }
}

} // namespace

TEST(SVGPathData, FollowsTheNotationAndItsDegradationRules) {
    expectTable();
}

TEST(SVGPathData, ReadsNumbersTheSameUnderACommaDecimalLocale) {
    const char *old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the string setlocale returns may be overwritten by the next call.
    const std::string saved = old ? old : "C";
    // A failed call leaves the current locale in place, so skipping here needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "de_DE locale not installed";
    EXPECT_EQ(record(u"M1.5 2.25"_s), QStringList{u"M 1.5,2.25"_s});
    expectTable();
    // The locale belongs to the whole process, so later tests would inherit it. The checks above
    // are EXPECTs, which don't return early, so a mismatch still gets here.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(SVGPathData, TokenizesSignsPointsAndLetters) {
    using SVGPathData::Command;
    // No separators are needed: the minus starts a second number, the second point a third, and e
    // is a letter even between a number and a sign.
    const auto tokens = SVGPathData::tokenize(u"M10-5.5.5e-"_s);
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(std::get<Command>(tokens[0]).letter, u"M"_s);
    EXPECT_EQ(std::get<double>(tokens[1]), 10);
    EXPECT_EQ(std::get<double>(tokens[2]), -5.5);
    EXPECT_EQ(std::get<double>(tokens[3]), 0.5);
    EXPECT_EQ(std::get<Command>(tokens[4]).letter, u"e"_s);
    EXPECT_EQ(std::get<double>(tokens[5]), 0); // a lone sign
    for (const char *text : {"-", ".", "-.", "+"})
        EXPECT_EQ(SVGPathData::readNumber(QString::fromLatin1(text)), 0) << text;
    EXPECT_TRUE(std::isinf(SVGPathData::readNumber(QString(400, u'9'))));
    // Any Unicode letter is a command; other numeric characters count as 0.
    const auto unicode = SVGPathData::tokenize(u"Ж²"_s);
    ASSERT_EQ(unicode.size(), 2u);
    EXPECT_EQ(std::get<Command>(unicode[0]).letter, u"Ж"_s);
    EXPECT_EQ(std::get<double>(unicode[1]), 0);
}

TEST(SVGPathData, ArcsEndExactlyAndStayOnTheirEllipse) {
    struct Case {
        const char *text;
        QPointF centre;
        double rx, ry;
        std::size_t segments;
    };
    // Half ellipses around (5, 0); radii too small are scaled up to fit.
    for (const Case c :
         {Case{"M0 0A5 5 0 0 1 10 0", {5, 0}, 5, 5, 2}, Case{"M0 0A1 1 0 0 1 10 0", {5, 0}, 5, 5, 2},
          Case{"M0 0A5 3 0 1 0 10 0", {5, 0}, 5, 3, 2}}) {
        SCOPED_TRACE(c.text);
        Recorder r;
        SVGPathData::parse(QString::fromLatin1(c.text), r);
        ASSERT_EQ(r.points.size(), 1 + c.segments);
        EXPECT_EQ(r.points.back()[2], QPointF(10, 0));
        for (std::size_t i = 1; i < r.points.size(); ++i) {
            const QPointF p = r.points[i][2];
            // Divided by the radii, a point on the ellipse lies on the unit circle: (5,5) around
            // (5,0) with radii 5 gives 0 + 1. Index 2 is the end of a cubic; its control points
            // lie off the curve and aren't measured. In the second case radius 1 can't span a
            // chord of 10 and becomes 5.
            const double dx = (p.x() - c.centre.x()) / c.rx, dy = (p.y() - c.centre.y()) / c.ry;
            EXPECT_NEAR(dx * dx + dy * dy, 1.0, 1e-9);
        }
    }
    // A rotated arc: the end point is the command's own, exactly, not the last computed curve point.
    Recorder r;
    // The relative line exposes the current point that the arc leaves behind.
    SVGPathData::parse(u"M1.1 2.2a3.3 1.7 33 1 1 4.4 -0.9l1 0"_s, r);
    EXPECT_EQ(r.points.back()[0], QPointF(1.1 + 4.4 + 1, 2.2 + -0.9));
}

TEST(SVGPathData, HugeOrGarbageInputEnds) {
    const QString digits(500, u'9');
    for (const QString &text :
         QStringList{u"M0 0A"_s + digits + u" 5 0 0 1 10 0"_s, u"M0 0A5 5 "_s + digits + u" 0 1 10 0"_s,
                     u"M0 0A5 5 0 0 1 "_s + digits + u" 0"_s, u"zzzzZZZZ1 2 3"_s, u"..--++"_s}) {
        Recorder r;
        SVGPathData::parse(text, r); // must return, with a bounded number of operations
        EXPECT_LT(r.ops.size(), 16) << text.left(40).toStdString();
    }
}

TEST(PaperGlyphs, TextBuildersAndTabs) {
    // Starts at the left edge, 11 - 6.5 = 4.5, and goes round in two half circles of width 13,
    // since one arc back to its own start would draw nothing.
    EXPECT_EQ(svgCirclePath(11, 11, 6.5), u"M4.5 11.0a6.5 6.5 0 1 0 13.0 0a6.5 6.5 0 1 0 -13.0 0"_s);
    // The straight sides are 12 - 2 * 1.5 = 9 long, and the path starts at 6 + 1.5 = 7.5, just
    // after the first corner.
    EXPECT_EQ(
        svgRoundedRectPath(6, 6, 12, 12, 1.5),
        u"M7.5 6.0h9.0a1.5 1.5 0 0 1 1.5 1.5v9.0a1.5 1.5 0 0 1 -1.5 1.5h-9.0a1.5 1.5 0 0 1 -1.5 -1.5v-9.0a1.5 1.5 0 0 1 1.5 -1.5z"_s);
    EXPECT_EQ(shortestDecimal(84), u"84.0"_s);
    EXPECT_EQ(shortestDecimal(0.1), u"0.1"_s);
    EXPECT_EQ(shortestDecimal(-13), u"-13.0"_s);
    struct Tab {
        int tab;
        const char *glyph;
    };
    for (const Tab t : {Tab{0, "radio"}, Tab{3, "server"}, Tab{7, "server"}, Tab{2, "star"}, Tab{8, "more"},
                        Tab{100, "more"}, Tab{-1, "more"}})
        EXPECT_EQ(PaperGlyph::forTab(t.tab), QLatin1String(t.glyph)) << t.tab;
    EXPECT_EQ(PaperGlyph::names().size(), 21);
    for (const char *filled : {"heartFill", "starFill", "more", "stop", "pause", "play"})
        EXPECT_TRUE(PaperGlyph::named(QLatin1String(filled))->fill) << filled;
    for (const char *outline : {"heart", "star", "search"})
        EXPECT_FALSE(PaperGlyph::named(QLatin1String(outline))->fill) << outline;
    EXPECT_EQ(PaperGlyph::named(u"pause"_s)->width, 2.2);
    EXPECT_EQ(PaperGlyph::named(u"stop"_s)->width, 1.8);
    for (const QString &name : PaperGlyph::names()) {
        const auto *glyph = PaperGlyph::named(name);
        for (const QPainterPath &path : glyph->paths) {
            const QRectF box = path.boundingRect();
            const QRectF grid = QRectF(0, 0, 24, 24).adjusted(-0.5, -0.5, 0.5, 0.5);
            // The corners are tested as points because QRectF::contains is false for a rectangle
            // without width or height, such as the box of a single straight horizontal line.
            EXPECT_TRUE(grid.contains(box.topLeft()) && grid.contains(box.bottomRight()))
                << name.toStdString();
        }
    }
}

TEST(PaperGlyphs, FilledStarCoversItsCentreAndTheOutlineDoesNot) {
    auto draw = [](const QString &name) {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; without the fill the alpha of an unpainted pixel
        // would mean nothing.
        image.fill(Qt::transparent);
        PaperIcon icon;
        icon.setGlyph(name);
        icon.setColor(Qt::black);
        icon.setSize(QSizeF(48, 48));
        QPainter painter(&image);
        icon.paint(&painter);
        return image;
    };
    EXPECT_EQ(qAlpha(draw(u"starFill"_s).pixel(24, 26)), 255);
    EXPECT_EQ(qAlpha(draw(u"star"_s).pixel(24, 26)), 0);
}
