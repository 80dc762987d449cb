// Helpers every test can use: the per-test temporary folder, waiting on the event loop,
// and saving screenshots of widgets for review.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace testsupport {

// The temporary folder of the running test; the standard paths all lie below it.
QString testDir();

// Runs the event loop until pred() holds or timeoutMs passes; returns pred()'s last value.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 20000);

// Saves widget->grab() as <build>/screens/<name>.png and returns the path (empty on failure).
QString saveScreenshot(QWidget *widget, const QString &name);

} // namespace testsupport
