// The weekly-report template as JSON: edit, save, copy, paste and restore the default. It asks
// before closing while its text differs from the text it opened with.
#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

QCoro::Task<> showWeeklyTemplateDialog(QWidget *page);
