// The task rows the synchronisation reads: every row, the recycle bin included, as a watched list
// (earliest deadline first, as the task screens see them) and once in storage order.
#pragma once

#include "core/db/app_database.h"

#include "platform/async/stream.h"

#include <qcoro/qcorotask.h>

namespace synctasks {

async::Stream<QList<Task>> watchAllIncludingDeleted(AppDatabase &db);
QCoro::Task<QList<Task>> getAllTasks(AppDatabase &db);

} // namespace synctasks
