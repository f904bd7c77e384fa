#pragma once
// Damped springs given as (response, damping fraction), the way the views specify their motion: a
// spring with response r and damping d moves as a mass on a spring with period r and that damping
// ratio, from 0 to 1. QML animations take it as a duration plus a Bézier spline easing that follows
// the spring's curve (overshoot included):
//
//   SpringNumberAnimation { response: 0.4; damping: 0.62 }   // import Marlune.Ui

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace marlune::ui {

// Position of the spring at `seconds` (0 at rest before, 1 at the target).
double springValue(double seconds, double response, double damping);
// Time after which the spring stays within 0.001 of its target.
double springSettlingTime(double response, double damping);
// Control and end points of cubic segments following the spring's curve over its settling time, as
// Easing.BezierSpline takes them: c1x, c1y, c2x, c2y, x, y for each segment; the last point is (1, 1).
QVariantList springBezierCurve(double response, double damping, int segments = 24);

class Spring : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE int durationMs(double response, double damping) const;
    Q_INVOKABLE QVariantList bezierCurve(double response, double damping) const;
};

} // namespace marlune::ui
