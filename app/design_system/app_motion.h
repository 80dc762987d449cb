// The easing most motion of the system uses: the cubic Bézier (0.22, 0.9, 0.32, 1.0), quick at
// first and settling softly.
#pragma once

#include <QEasingCurve>

QEasingCurve appEaseCurve();
// The eased value of t (0 … 1).
double appEase(double t);
