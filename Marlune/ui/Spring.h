#pragma once
// Damped springs given as (response, damping fraction), the way the views specify their motion: a
// spring with response r and damping d moves as a mass on a spring with period r and that damping
// ratio, from 0 to 1. QML animations take it as a duration (its settling time) and an easing that is
// the spring's own curve (overshoot included):
//
//   SpringNumberAnimation { response: 0.4; damping: 0.62 }   // import Marlune.Ui

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace marlune::ui {

// Position of the spring at `seconds` (0 at rest before, 1 at the target).
double springValue(double seconds, double response, double damping);
// Time after which the spring stays within 0.001 of its target.
double springSettlingTime(double response, double damping);
// The spring over its settling time as an easing curve (progress 0..1 -> position, 1 at the end).
// Curves are custom functions from a fixed pool of 64 parameter slots, one per distinct spring.
QEasingCurve springEasingCurve(double response, double damping);

class Spring : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE int durationMs(double response, double damping) const;
    Q_INVOKABLE QEasingCurve easingCurve(double response, double damping) const;
};

} // namespace marlune::ui
