#include "Marlune/ui/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace marlune::ui {

namespace {

constexpr double kTolerance = 0.001;

struct Motion {
    double x, v; // position and velocity
};

Motion spring(double t, double response, double damping) {
    const double w0 = 2 * std::numbers::pi / std::max(response, 1e-3);
    const double z = std::max(damping, 0.01);
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        const double a = z * w0;
        const double e = std::exp(-a * t);
        return {1 - e * (std::cos(wd * t) + a / wd * std::sin(wd * t)), e * std::sin(wd * t) * w0 * w0 / wd};
    }
    if (z == 1) {
        const double e = std::exp(-w0 * t);
        return {1 - e * (1 + w0 * t), w0 * w0 * t * e};
    }
    const double root = std::sqrt(z * z - 1);
    const double s1 = -w0 * (z - root), s2 = -w0 * (z + root);
    const double e1 = std::exp(s1 * t), e2 = std::exp(s2 * t);
    return {1 + (s2 * e1 - s1 * e2) / (s1 - s2), s1 * s2 * (e1 - e2) / (s1 - s2)};
}

} // namespace

double springValue(double seconds, double response, double damping) {
    return seconds <= 0 ? 0 : spring(seconds, response, damping).x;
}

double springSettlingTime(double response, double damping) {
    const double w0 = 2 * std::numbers::pi / std::max(response, 1e-3);
    const double z = std::max(damping, 0.01);
    // Slowest decay rate of the motion's envelope, then a step back until the spring leaves the band.
    const double rate = z < 1 ? z * w0 : w0 * (z - std::sqrt(std::max(z * z - 1, 0.0)));
    double t = std::log(1 / kTolerance) / rate + (z < 1 ? std::log(1 / std::sqrt(1 - z * z)) / rate : 0);
    if (z >= 1) t *= 2; // the polynomial / second term slows the tail
    const double step = t / 400;
    double settled = t;
    for (double s = t; s > 0; s -= step) {
        if (std::abs(1 - spring(s, response, damping).x) > kTolerance) break;
        settled = s;
    }
    return settled;
}

QVariantList springBezierCurve(double response, double damping, int segments) {
    const double total = springSettlingTime(response, damping);
    QVariantList out;
    segments = std::max(segments, 1);
    const double h = 1.0 / segments;
    // Hermite segments in normalised time u = t / total; dy/du = total * velocity.
    for (int i = 0; i < segments; ++i) {
        const double u0 = i * h, u1 = (i + 1) * h;
        const Motion m0 = spring(u0 * total, response, damping);
        Motion m1 = spring(u1 * total, response, damping);
        if (i == segments - 1) m1 = {1, 0};
        const double d0 = m0.v * total, d1 = m1.v * total;
        out << u0 + h / 3 << m0.x + d0 * h / 3 << u1 - h / 3 << m1.x - d1 * h / 3 << u1 << m1.x;
    }
    return out;
}

int Spring::durationMs(double response, double damping) const {
    return int(std::lround(springSettlingTime(response, damping) * 1000));
}

QVariantList Spring::bezierCurve(double response, double damping) const {
    return springBezierCurve(response, damping);
}

} // namespace marlune::ui
