/*
 * Saves a task edit as one database transaction: the task row first, then its custom fields, then
 * its attachments. The later steps need the id that the first one yields. An exception thrown
 * inside the transaction's function abandons the whole save.
 */
#include "core/logic/tasks/task_edit_write.h"

#include "core/db/app_database.h"
#include "core/models/task_status.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"

QCoro::Task<TaskEditWritten> writeTaskEdit(AppDatabase &db, TaskEditWrite write)
{
    // Read once before the transaction, so the status is judged by the moment of saving, not by
    // when the work gets its turn.
    const QDateTime now = async::Clock::current().now();
    // Must come before the capture below moves write away, after which its fields can no longer be
    // relied on.
    TaskFieldValues clean = cleanedTaskFieldValues(write.fields);
    auto work = db.transaction([write = std::move(write), clean, now](sql::Connection &c) {
        TaskEditWritten out;
        if (write.existingId) {
            std::optional<Task> row = tasksTable.selectOne(c, QStringLiteral("WHERE id = ?"), {*write.existingId});
            if (!row)
                throw AppError(QStringLiteral("任务不存在或已被删除"));
            if (write.applyForm)
                write.applyForm(*row);
            // Follows applyForm because the form may have changed the deadline or the status this
            // decision rests on.
            row->status = resolveStatusForDeadline(row->status, row->deadline, now);
            if (tasksTable.replace(c, *row) <= 0)
                throw AppError(QStringLiteral("任务不存在或已被删除"));
            out.taskId = row->id;
        } else {
            if (!write.newRow)
                throw AppError(QStringLiteral("没有要保存的任务"));
            out.taskId = tasksTable.insert(c, *write.newRow);
        }

        // The stored map is read afresh inside the same transaction, so the fields of other tasks
        // written meanwhile are kept.
        const QString key = QString::fromLatin1(taskFieldsRowKey);
        const std::optional<AppSetting> stored
            = appSettingsTable.selectOne(c, QStringLiteral("WHERE \"key\" = ?"), {key});
        const TaskFieldsMap current = stored ? decodeTaskFieldsKv(stored->value) : TaskFieldsMap {};
        const QString next = encodeTaskFieldsKv(withTaskFields(current, QString::number(out.taskId), clean));
        // An unchanged text is not written again; an absent row is created even when no task has
        // values.
        if (!stored || stored->value != next) {
            c.execute(QStringLiteral("INSERT INTO app_settings (\"key\", \"value\") VALUES (?, ?) "
                                     "ON CONFLICT (\"key\") DO UPDATE SET \"value\" = excluded.\"value\""),
                {key, next});
        }
        out.fields = clean;

        // A copy on purpose: the captured write is const inside this lambda, and the task id has
        // to be filled in before the insert.
        for (AttachmentsCompanion row : write.attachments) {
            row.taskId = std::optional<qint64>(out.taskId);
            out.attachmentIds.append(attachmentsTable.insert(c, row));
        }
        return out;
    });
    co_return co_await work;
}
