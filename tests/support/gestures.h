// Drives the recognisers of platform/ui/gestures.h the way a user would, through QTest events.
#pragma once

#include "platform/async/clock.h"
#include "platform/ui/gestures.h"

#include <QTest>
#include <QWidget>

namespace testsupport {

// Press, hold for the long-press time on the manual clock, release.
inline void longPress(QWidget *w, QPoint local, async::ManualClock *clock)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, local);
    clock->advance(ui::LongPressRecognizer::kHoldMs);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, local);
}

// Two clicks 50 ms apart (on the manual clock when there is one).
inline void doubleTap(QWidget *w, QPoint local, async::ManualClock *clock = nullptr)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, local);
    if (clock)
        clock->advance(50);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, local);
}

} // namespace testsupport
