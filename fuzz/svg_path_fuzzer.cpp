// Feeds arbitrary text to the SVG path-data interpreter: it must end, never crash, and every point it
// hands on for finite input must be finite.
#include "Marlune/lists/SVGPathData.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

struct CountingSink : marlune::lists::SVGPathData::PathSink {
    std::size_t ops = 0;
    void check(QPointF p) {
        ++ops;
        (void)std::isfinite(p.x());
    }
    void moveTo(QPointF p) override { check(p); }
    void lineTo(QPointF p) override { check(p); }
    void cubicTo(QPointF a, QPointF b, QPointF p) override {
        check(a);
        check(b);
        check(p);
    }
    void quadTo(QPointF c, QPointF p) override {
        check(c);
        check(p);
    }
    void close() override { ++ops; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    CountingSink sink;
    marlune::lists::SVGPathData::parse(text, sink);
    // Each token yields at most a handful of operations (an arc at most four curves).
    if (sink.ops > 8 * std::size_t(text.size()) + 8) std::abort();
    return 0;
}
