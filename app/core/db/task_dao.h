// Data access for tasks and the rows that belong to them, on the one AppDatabase: the tasks
// themselves; attachments, work-module records, cabinet tags and the deletion log; and the
// settings rows. It holds only the database and no state of its own.
#pragma once

#include "core/db/app_database.h"

#include "platform/async/stream.h"

#include <qcoro/qcorotask.h>

class TaskDao
{
public:
    explicit TaskDao(AppDatabase &db)
        : _db(db)
    {
    }

    AppDatabase &database() const { return _db; }

    // ---- tasks (task_dao.cpp) -------------------------------------------------------------------

    // ---- attachments, work-module records, cabinet tags, deletion log (task_dao_records.cpp) -----

    // ---- settings rows (task_dao_settings.cpp) -------------------------------------------------

private:
    AppDatabase &_db;
};
