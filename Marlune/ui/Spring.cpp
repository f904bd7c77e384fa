/*
 * Computes a damped spring's move from 0 to 1 in closed form, finds when it has settled, and hands
 * QML the result as a duration and an easing curve. springSettlingTime() scans the formula in
 * spring() for its end, and easeSlot() replays it over that time, so a duration and a curve fit
 * together when both come from the same response and damping. Curves read their parameters from a
 * shared slot table that springEasingCurve() fills under a lock.
 */
#include "Marlune/ui/Spring.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

namespace marlune::ui {

namespace {

constexpr double kTolerance = 0.001;

struct Motion {
    double x, v; // position and velocity
};

Motion spring(double t, double response, double damping) {
    // The floors keep a zero response from dividing by zero and a zero damping from swinging
    // without end; springSettlingTime() repeats them so that both work on the same spring.
    const double w0 = 2 * std::numbers::pi / std::max(response, 1e-3);
    const double z = std::max(damping, 0.01);
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        const double a = z * w0;
        const double e = std::exp(-a * t);
        return {1 - e * (std::cos(wd * t) + a / wd * std::sin(wd * t)), e * std::sin(wd * t) * w0 * w0 / wd};
    }
    // Critical damping needs its own solution: root below would be 0 and s1 - s2 with it, a
    // division by zero.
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
    // Solves envelope = tolerance, the envelope for z < 1 being exp(-rate * t) / sqrt(1 - z * z).
    // Response 0.4 and damping 0.62 give rate 9.74 and t = (6.91 + 0.24) / 9.74, about 0.73 s.
    double t = std::log(1 / kTolerance) / rate + (z < 1 ? std::log(1 / std::sqrt(1 - z * z)) / rate : 0);
    if (z >= 1) t *= 2; // the polynomial / second term slows the tail
    const double step = t / 400;
    double settled = t;
    // Runs backwards because an overshooting spring can cross the band around 1 several times; a
    // forward search would stop at the first crossing.
    for (double s = t; s > 0; s -= step) {
        if (std::abs(1 - spring(s, response, damping).x) > kTolerance) break;
        settled = s;
    }
    return settled;
}

namespace {

// QEasingCurve takes a plain function pointer; each distinct spring gets a slot of its own.
struct SpringSlot {
    double response = 0, damping = 0, total = 1;
};
constexpr int kSlots = 64;
std::array<SpringSlot, kSlots> slots;
int slotsUsed = 0;
std::mutex slotsLock;

template <int I> qreal easeSlot(qreal progress) {
    const SpringSlot &s = slots[I];
    // At the settling time the spring is within 0.001 of the target, not on it, so the end is set
    // to exactly 1.
    if (progress >= 1) return 1;
    return springValue(progress * s.total, s.response, s.damping);
}

template <int... I>
constexpr std::array<QEasingCurve::EasingFunction, kSlots> makeFunctions(std::integer_sequence<int, I...>) {
    return {&easeSlot<I>...};
}
constexpr auto kFunctions = makeFunctions(std::make_integer_sequence<int, kSlots>());

} // namespace

QEasingCurve springEasingCurve(double response, double damping) {
    std::lock_guard lock(slotsLock);
    int slot = -1;
    for (int i = 0; i < slotsUsed; ++i)
        if (slots[std::size_t(i)].response == response && slots[std::size_t(i)].damping == damping) slot = i;
    if (slot < 0) {
        if (slotsUsed == kSlots)
            return QEasingCurve(QEasingCurve::OutCubic); // far more springs than the views use
        slot = slotsUsed++;
        // Filled before its function is handed out and not rewritten later, because existing
        // curves go on reading the slot.
        slots[std::size_t(slot)] = {response, damping, springSettlingTime(response, damping)};
    }
    QEasingCurve curve;
    curve.setCustomType(kFunctions[std::size_t(slot)]);
    return curve;
}

int Spring::durationMs(double response, double damping) const {
    return int(std::lround(springSettlingTime(response, damping) * 1000));
}

QEasingCurve Spring::easingCurve(double response, double damping) const {
    return springEasingCurve(response, damping);
}

} // namespace marlune::ui

#include "moc_Spring.cpp"
