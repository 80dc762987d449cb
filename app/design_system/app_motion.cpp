/*
 * Eases progress along one spline curve, built on the first call and shared afterwards; progress
 * outside 0 … 1 is clamped.
 */
#include "design_system/app_motion.h"

#include <algorithm>

QEasingCurve appEaseCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.22, 0.9), QPointF(0.32, 1.0), QPointF(1.0, 1.0));
    return curve;
}

double appEase(double t)
{
    static const QEasingCurve curve = appEaseCurve();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}
