/*
 * Keeps the tasks table and the rows tied to a task: logs, attachments and deletion records. Each
 * method hands the database a closure that works on a connection, either once, in a transaction,
 * or as a watch on the table. Small edits send a companion holding the changed columns, while
 * edits whose status depends on the deadline write back a whole row. A deleted task first only
 * gets a deletion time, which a restore clears; the purge later removes expired ones for good,
 * rows first and attachment files after.
 */
#include "core/db/task_dao.h"

#include "core/files/platform_fs_native.h"
#include "core/models/task_status.h"
#include "core/models/repeat_rule.h"
#include "core/utils/date_util.h"
#include "core/utils/text_util.h"

#include "platform/async/clock.h"

#include <QSet>
#include <QTime>

namespace {

// Thirty days of exactly 86,400 s: the bin keeps a task for an interval, not for calendar days.
constexpr qint64 kRecycleBinSeconds = 2592000;

const QString kTasks = QStringLiteral("tasks");

QDateTime currentTime()
{
    // Methods here read the clock before they hand over their closure, so a stamp is the time of
    // the call and not of the moment the database gets to it.
    return async::Clock::current().now();
}

// Midnight at the start of the local day of t.
QDateTime startOfDay(const QDateTime &t)
{
    return QDateTime(localDate(t), QTime(0, 0), Qt::LocalTime);
}

// One UPDATE of the present columns of the row with that id.
QCoro::Task<int> updateById(AppDatabase &db, qint64 id, TasksCompanion changes)
{
    // The closure owns the id and the changes, since it can run after this function has returned.
    // The result is the number of rows met, 0 for an unknown id.
    return db.run([id, changes = std::move(changes)](
                      sql::Connection &c) { return tasksTable.update(c, changes, QStringLiteral("id = ?"), {id}); });
}

std::optional<Task> readById(sql::Connection &c, qint64 id)
{
    return tasksTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id});
}

// The status write of one task whose row was just read (none: the task is gone, and the UPDATE
// meets no row). Done on a repeating task moves it to its next occurrence instead.
void writeStatus(sql::Connection &c, const std::optional<Task> &row, TaskStatus status, const QDateTime &at)
{
    if (!row)
        return;
    TasksCompanion changes;
    changes.updatedAt = at;
    if (status == TaskStatus::done) {
        // Without a rule, control falls through to the plain status write below.
        if (const std::optional<RepeatRule> rule = repeatRuleFromName(row->repeatRule)) {
            // Counted from the stored deadline, not from the moment of completion, so a task
            // finished late can land on an occurrence that is itself already past.
            const QDateTime next = nextOccurrence(row->deadline, *rule);
            // Compared with midnight, not with the current time. At 09:00 on 5 March, a next
            // occurrence on 2 March is overdue, but one at 08:00 on 5 March is still in progress.
            const bool overdue = next.toSecsSinceEpoch() < startOfDay(at).toSecsSinceEpoch();
            changes.deadline = next;
            changes.status = overdue ? TaskStatus::overdue : TaskStatus::progress;
            // A missing count is taken as 0, so the first completion stores 1.
            changes.repeatCount = std::optional<int>(row->repeatCount.value_or(0) + 1);
            // Written as an empty value: the task is open again, so it must not keep a completion
            // time.
            changes.completedAt = std::optional<QDateTime>();
            tasksTable.update(c, changes, QStringLiteral("id = ?"), {row->id});
            return;
        }
    }
    changes.status = status;
    // Any status but done clears the completion time, so reopening a task leaves no old one
    // behind.
    changes.completedAt = status == TaskStatus::done ? std::optional<QDateTime>(at) : std::nullopt;
    tasksTable.update(c, changes, QStringLiteral("id = ?"), {row->id});
}

// Each id once, in the order given.
QList<qint64> distinctIds(const QList<qint64> &ids)
{
    // {7, 3, 7} becomes {7, 3}. The batches rely on this: a repeating task is in progress again
    // after its completion, so a second mention would push it on by another occurrence.
    QList<qint64> out;
    QSet<qint64> seen;
    for (qint64 id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

} // namespace

// ---- reads and watches ---------------------------------------------------------------------------

QCoro::Task<std::optional<Task>> TaskDao::getById(qint64 id)
{
    // Finds tasks in the recycle bin too; a caller that wants only live ones must look at
    // deletedAt.
    return _db.run([id](sql::Connection &c) { return readById(c, id); });
}

async::Stream<std::optional<Task>> TaskDao::watchById(qint64 id)
{
    // The watch is on the whole table, not on one row. An empty value means there is no such task.
    return _db.watch({kTasks}, [id](sql::Connection &c) { return readById(c, id); });
}

async::Stream<QList<Task>> TaskDao::watchAll()
{
    // The memo is shared with the closure so that it lasts from one run of the query to the next,
    // and each call makes its own. Sorting by id after deadline gives tasks with the same deadline
    // a fixed order.
    return _db.watch({kTasks}, [memo = std::make_shared<SelectMemo<Task>>()](sql::Connection &c) {
        return tasksTable.selectWatched(c, *memo, QStringLiteral("deleted_at IS NULL"), {}, {{"deadline"}, {"id"}});
    });
}

async::Stream<QList<Task>> TaskDao::watchAllIncludingDeleted()
{
    return _db.watch({kTasks}, [memo = std::make_shared<SelectMemo<Task>>()](sql::Connection &c) {
        return tasksTable.selectWatched(c, *memo, {}, {}, {{"deadline"}, {"id"}});
    });
}

QCoro::Task<QList<Task>> TaskDao::getActiveTasks()
{
    // No order is asked for, unlike in the watch of the same tasks, so callers must not count on
    // one.
    return _db.run([](sql::Connection &c) { return tasksTable.select(c, QStringLiteral("WHERE deleted_at IS NULL")); });
}

QCoro::Task<QList<Task>> TaskDao::getAllTasks()
{
    return _db.run([](sql::Connection &c) { return tasksTable.select(c); });
}

async::Stream<QList<Task>> TaskDao::watchDeleted()
{
    return _db.watch({kTasks}, [memo = std::make_shared<SelectMemo<Task>>()](sql::Connection &c) {
        return tasksTable.selectWatched(
            c, *memo, QStringLiteral("deleted_at IS NOT NULL"), {}, {{"deleted_at", true}, {"id", true}});
    });
}

QCoro::Task<int> TaskDao::countByDepartment(QString department)
{
    return _db.run([department = std::move(department)](sql::Connection &c) {
        // The rows are read in full and counted here, so the cost grows with the size of the
        // department. Tasks in the recycle bin don't count.
        return int(
            tasksTable.select(c, QStringLiteral("WHERE deleted_at IS NULL AND department = ?"), {department}).size());
    });
}

// ---- edits ---------------------------------------------------------------------------------------

QCoro::Task<qint64> TaskDao::insertTask(TasksCompanion row)
{
    // The row goes in as given: neither its status nor its times are worked out here.
    return _db.run([row = std::move(row)](sql::Connection &c) { return tasksTable.insert(c, row); });
}

QCoro::Task<bool> TaskDao::updateTask(Task row)
{
    // The status is settled against the row's own deadline before the write. The other columns,
    // updatedAt among them, are stored as the caller set them.
    row.status = resolveStatusForDeadline(row.status, row.deadline, currentTime());
    return _db.run([row = std::move(row)](sql::Connection &c) { return tasksTable.replace(c, row) > 0; });
}

QCoro::Task<> TaskDao::saveName(qint64 id, QString name)
{
    TasksCompanion changes;
    changes.name = std::move(name);
    changes.updatedAt = currentTime();
    // The row count is dropped, so an unknown id passes without a sign to the caller. The other
    // single-column saves do the same.
    auto write = updateById(_db, id, std::move(changes));
    co_await write;
}

QCoro::Task<> TaskDao::saveRemark(qint64 id, QString remark)
{
    TasksCompanion changes;
    changes.remark = std::move(remark);
    changes.updatedAt = currentTime();
    auto write = updateById(_db, id, std::move(changes));
    co_await write;
}

QCoro::Task<> TaskDao::saveWorkSummary(qint64 id, QString summary)
{
    TasksCompanion changes;
    changes.workSummary = std::move(summary);
    changes.updatedAt = currentTime();
    auto write = updateById(_db, id, std::move(changes));
    co_await write;
}

QCoro::Task<> TaskDao::savePartners(qint64 id, QList<PartnerUnit> partners)
{
    TasksCompanion changes;
    changes.partners = PartnerUnit::listToJson(partners);
    changes.updatedAt = currentTime();
    // Read and write in one piece of worker work, so no other write lands between them.
    auto write = _db.run([id, changes = std::move(changes)](sql::Connection &c) {
        if (readById(c, id))
            tasksTable.update(c, changes, QStringLiteral("id = ?"), {id});
    });
    co_await write;
}

QCoro::Task<> TaskDao::saveChecklist(qint64 id, QList<ChecklistItem> items)
{
    TasksCompanion changes;
    // Replaces the stored list as a whole. A change that depends on the present items belongs in
    // updateChecklist, which reads and writes in one transaction.
    changes.checklist = std::optional<QString>(ChecklistItem::listToJson(items));
    changes.updatedAt = currentTime();
    auto write = updateById(_db, id, std::move(changes));
    co_await write;
}

QCoro::Task<bool> TaskDao::updateChecklist(qint64 id, ChecklistChange change)
{
    const QDateTime at = currentTime();
    auto work = _db.transaction([id, at, change = std::move(change)](sql::Connection &c) {
        const std::optional<Task> row = readById(c, id);
        if (!row)
            return false;
        // The callback gets the items as stored now, not a copy the caller read earlier, and runs
        // inside the transaction. Returning no list leaves the row and its updatedAt untouched.
        const std::optional<QList<ChecklistItem>> next = change(ChecklistItem::listFromJson(row->checklist));
        if (!next)
            return false;
        TasksCompanion changes;
        changes.checklist = std::optional<QString>(ChecklistItem::listToJson(*next));
        changes.updatedAt = at;
        tasksTable.update(c, changes, QStringLiteral("id = ?"), {id});
        return true;
    });
    co_return co_await work;
}

QCoro::Task<> TaskDao::updateStatus(qint64 id, TaskStatus status, std::optional<QDateTime> now)
{
    // A time passed by the caller takes the place of the clock, for the stamps as well as the
    // overdue test.
    const QDateTime at = now ? *now : currentTime();
    // Reading and writing share one closure, so the repeat rule and deadline used are those of the
    // row being changed. Unlike completeTasks, this doesn't skip tasks that are done or deleted:
    // done on a finished task without a rule renews its completion time.
    auto write = _db.run([id, status, at](sql::Connection &c) { writeStatus(c, readById(c, id), status, at); });
    co_await write;
}

QCoro::Task<bool> TaskDao::postponeTask(qint64 id, QDateTime newDeadline, std::optional<QDateTime> now)
{
    const QDateTime at = now ? *now : currentTime();
    return _db.run([id, newDeadline, at](sql::Connection &c) {
        std::optional<Task> row = readById(c, id);
        if (!row)
            return false;
        // Worked out against the new deadline, not the stored one, so that status and deadline
        // agree when the row is written.
        row->status = resolveStatusForDeadline(row->status, newDeadline, at);
        row->deadline = newDeadline;
        row->updatedAt = at;
        return tasksTable.replace(c, *row) > 0;
    });
}

// ---- recycle bin ---------------------------------------------------------------------------------

QCoro::Task<> TaskDao::softDeleteTask(qint64 id)
{
    const QDateTime at = currentTime();
    TasksCompanion changes;
    // The row, its logs and its attachments stay. There is no test for an earlier deletion, so a
    // repeated call sets a new time and the thirty days start again.
    changes.deletedAt = std::optional<QDateTime>(at);
    changes.updatedAt = at;
    auto write = updateById(_db, id, std::move(changes));
    co_await write;
}

QCoro::Task<int> TaskDao::softDeleteRange(QStringList categories, std::optional<QDateTime> latestDeadline)
{
    // An empty list selects nothing; it doesn't mean all categories.
    if (categories.isEmpty())
        co_return 0;
    const QDateTime at = currentTime();
    TasksCompanion changes;
    changes.deletedAt = std::optional<QDateTime>(at);
    changes.updatedAt = at;
    QStringList marks;
    QList<sql::SqlValue> args;
    // Marks and arguments grow in step: three categories give IN (?,?,?) and three bound values.
    // The names themselves never enter the SQL text.
    for (const QString &category : categories) {
        marks.append(QStringLiteral("?"));
        args.append(category);
    }
    QString where
        = QStringLiteral("deleted_at IS NULL AND category IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    // Its mark comes last in the text, so its value must be appended last. The limit is inclusive
    // and in whole seconds.
    if (latestDeadline) {
        where += QStringLiteral(" AND deadline <= ?");
        args.append(latestDeadline->toSecsSinceEpoch());
    }
    auto write = _db.run([changes = std::move(changes), where = std::move(where), args = std::move(args)](
                             sql::Connection &c) { return tasksTable.update(c, changes, where, args); });
    co_return co_await write;
}

QCoro::Task<bool> TaskDao::restoreTask(qint64 id)
{
    const QDateTime at = currentTime();
    return _db.run([id, at](sql::Connection &c) {
        std::optional<Task> row = readById(c, id);
        if (!row)
            return false;
        row->deletedAt = std::nullopt;
        // The deadline may have passed while the task lay in the bin, so the old status can't
        // simply be kept.
        row->status = resolveStatusForDeadline(row->status, row->deadline, at);
        row->updatedAt = at;
        return tasksTable.replace(c, *row) > 0;
    });
}

// ---- batches: one transaction each, all or nothing -------------------------------------------------

QCoro::Task<QList<qint64>> TaskDao::completeTasks(QList<qint64> ids, QDateTime now)
{
    return _db.transaction([ids = distinctIds(ids), now](sql::Connection &c) {
        QList<qint64> changed;
        for (qint64 id : ids) {
            const std::optional<Task> row = readById(c, id);
            // Skipping finished tasks keeps their first completion time. The returned ids are just
            // those written, so the list can be shorter than the request.
            if (!row || row->deletedAt || row->status == TaskStatus::done)
                continue;
            writeStatus(c, row, TaskStatus::done, now);
            changed.append(id);
        }
        return changed;
    });
}

QCoro::Task<QList<qint64>> TaskDao::resumeTasks(QList<qint64> ids, QDateTime now)
{
    return _db.transaction([ids = distinctIds(ids), now](sql::Connection &c) {
        QList<qint64> changed;
        for (qint64 id : ids) {
            const std::optional<Task> row = readById(c, id);
            if (!row || row->deletedAt)
                continue;
            // Progress is set as it is, without a look at the deadline. The completion time is
            // cleared, but a repeating task keeps its deadline and count. Tasks already in
            // progress are written and reported too.
            writeStatus(c, row, TaskStatus::progress, now);
            changed.append(id);
        }
        return changed;
    });
}

QCoro::Task<QList<qint64>> TaskDao::softDeleteTasks(QList<qint64> ids, QDateTime now)
{
    return _db.transaction([ids = distinctIds(ids), now](sql::Connection &c) {
        QList<qint64> changed;
        // One set of changes serves the whole batch, so its tasks share the same deletion time.
        TasksCompanion changes;
        changes.deletedAt = std::optional<QDateTime>(now);
        changes.updatedAt = now;
        for (qint64 id : ids) {
            const std::optional<Task> row = readById(c, id);
            // A task already in the bin keeps its first deletion time, so its thirty days aren't
            // extended.
            if (!row || row->deletedAt)
                continue;
            tasksTable.update(c, changes, QStringLiteral("id = ?"), {id});
            changed.append(id);
        }
        return changed;
    });
}

QCoro::Task<QList<qint64>> TaskDao::restoreTasks(QList<qint64> ids, QDateTime now)
{
    return _db.transaction([ids = distinctIds(ids), now](sql::Connection &c) {
        QList<qint64> changed;
        for (qint64 id : ids) {
            std::optional<Task> row = readById(c, id);
            // Only missing rows are skipped. A task that isn't in the bin is written again as
            // well, with a new updatedAt, and is reported.
            if (!row)
                continue;
            row->deletedAt = std::nullopt;
            row->status = resolveStatusForDeadline(row->status, row->deadline, now);
            row->updatedAt = now;
            if (tasksTable.replace(c, *row) > 0)
                changed.append(id);
        }
        return changed;
    });
}

QCoro::Task<int> TaskDao::purgeExpiredRecycleBin()
{
    // Compared at whole seconds, as deleted_at is stored: a task deleted exactly 30 days ago stays.
    const qint64 cutoff = currentTime().toSecsSinceEpoch() - kRecycleBinSeconds;
    // The ids are collected first, so no cursor is open while the tasks are deleted. With the
    // clock at 10000000 the cutoff is 7408000: a deleted_at of 7407999 is picked, 7408000 is not.
    auto select = _db.run([cutoff](sql::Connection &c) {
        QList<qint64> ids;
        c.forEachCursor(
            QStringLiteral("SELECT id FROM tasks WHERE deleted_at IS NOT NULL AND deleted_at < ? ORDER BY id"),
            {cutoff}, [&ids](const sql::RowCursor &row) { ids.append(row.integer(0)); });
        return ids;
    });
    const QList<qint64> ids = co_await select;
    // Each task has its own transaction. If one fails, the exception ends the loop; those before
    // it stay deleted, and the rest still match at the next purge.
    for (const qint64 id : ids) {
        auto deletion = deleteTask(id);
        co_await deletion;
    }
    co_return int(ids.size());
}

QStringList TaskDao::removeTaskRows(sql::Connection &c, qint64 id)
{
    // Must run inside the caller's transaction, since the steps below belong together. It touches
    // no files, but returns their paths for the caller to delete after the commit.
    QList<qint64> attachmentIds;
    QStringList paths;
    // Read before anything is removed, because the ids and paths can't be found once the
    // attachment rows are gone.
    c.forEachCursor(QStringLiteral("SELECT id, path FROM attachments WHERE task_id = ?"), {id}, [&](const sql::RowCursor &row) {
        attachmentIds.append(row.integer(0));
        // A NULL path becomes an empty string, which deleteTask passes over.
        paths.append(row.isNull(1) ? QString() : row.text(1));
    });
    for (const qint64 attachmentId : attachmentIds)
        deletedRecordsTable.insert(c, DeletedRecordsCompanion::insert(QStringLiteral("attachment"), attachmentId));
    // Rows that carry the task's id go before the task itself, so at no step does one point to a
    // missing task.
    taskLogsTable.remove(c, QStringLiteral("task_id = ?"), {id});
    attachmentsTable.remove(c, QStringLiteral("task_id = ?"), {id});
    deletedRecordsTable.insert(c, DeletedRecordsCompanion::insert(QStringLiteral("task"), id));
    tasksTable.remove(c, QStringLiteral("id = ?"), {id});
    return paths;
}

QCoro::Task<> TaskDao::deleteTask(qint64 id)
{
    auto deletion = _db.transaction([id](sql::Connection &c) { return removeTaskRows(c, id); });
    // Awaiting rethrows a rolled-back transaction, so no file goes unless its row is gone for good.
    const QStringList paths = co_await deletion;
    for (const QString &path : paths) {
        if (!path.isEmpty())
            deleteAttachmentFile(path);
    }
}

// ---- bulk reassignment ---------------------------------------------------------------------------

QCoro::Task<int> TaskDao::reassignCategory(QString oldCategory, QString newCategory)
{
    TasksCompanion changes;
    changes.category = std::move(newCategory);
    changes.updatedAt = currentTime();
    return _db.run([changes = std::move(changes), oldCategory = std::move(oldCategory)](sql::Connection &c) {
        // There is no filter on deleted_at, so tasks in the bin move too and don't come back under
        // the old category when restored.
        return tasksTable.update(c, changes, QStringLiteral("category = ?"), {oldCategory});
    });
}

QCoro::Task<int> TaskDao::reassignDepartment(QString oldDepartment, std::optional<QString> newDepartment)
{
    // Stays empty when no new department is given or the name is blank, and the column is then
    // cleared. " Sales " is stored as "Sales", while a name of spaces clears it.
    std::optional<QString> value;
    if (newDepartment) {
        const QString trimmed = textutil::trimmed(*newDepartment);
        if (!trimmed.isEmpty())
            value = trimmed;
    }
    TasksCompanion changes;
    changes.department = value;
    changes.updatedAt = currentTime();
    return _db.run([changes = std::move(changes), oldDepartment = std::move(oldDepartment)](sql::Connection &c) {
        // The old name is matched as given, without trimming. Tasks in the bin are changed too.
        return tasksTable.update(c, changes, QStringLiteral("department = ?"), {oldDepartment});
    });
}
