// Where the detail opens the task edit sheet for an existing task. The sheet itself is another
// screen's; until it is here, a stand-in named "pending-TaskEditSheet" opens in its place.
#pragma once

#include "core/db/tasks.h"

#include <qcoro/qcorotask.h>

class QWidget;

QCoro::Task<> showTaskEditSheetFor(QWidget *context, Task task);
