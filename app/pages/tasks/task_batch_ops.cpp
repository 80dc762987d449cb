#include "pages/tasks/task_batch_ops.h"

#include "core/db/task_dao.h"

#include "platform/async/clock.h"
#include "platform/ui/dialog_service.h"

#include <QDebug>

namespace {

// The task of the id outside the recycle bin, or none (also when the read fails).
QCoro::Task<std::optional<Task>> activeTask(TaskDao &dao, qint64 id)
{
    try {
        std::optional<Task> t = co_await dao.getById(id);
        if (t && t->deletedAt)
            co_return std::nullopt;
        co_return t;
    } catch (const std::exception &e) {
        qDebug() << "[tasks] read failed" << id << e.what();
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<TaskIdSet> TaskBatchOps::completeEach(TaskDao &dao, TaskIdSet ids)
{
    const QDateTime now = async::Clock::current().now();
    TaskIdSet changed;
    for (qint64 id : uniqueIds(ids)) {
        const std::optional<Task> task = co_await activeTask(dao, id);
        if (!task || task->status == TaskStatus::done)
            continue;
        try {
            co_await dao.updateStatus(id, TaskStatus::done, now);
            changed.append(id);
        } catch (const std::exception &e) {
            qDebug() << "[tasks] complete failed" << id << e.what();
        }
    }
    co_return changed;
}

QCoro::Task<int> TaskBatchOps::completeAll(TaskDao &dao, TaskIdSet ids)
{
    const TaskIdSet changed = co_await completeEach(dao, std::move(ids));
    co_return int(changed.size());
}

QCoro::Task<int> TaskBatchOps::resumeAll(TaskDao &dao, TaskIdSet ids)
{
    int n = 0;
    for (qint64 id : uniqueIds(ids)) {
        if (!co_await activeTask(dao, id))
            continue;
        try {
            co_await dao.updateStatus(id, TaskStatus::progress);
            ++n;
        } catch (const std::exception &e) {
            qDebug() << "[tasks] resume failed" << id << e.what();
        }
    }
    co_return n;
}

QCoro::Task<int> TaskBatchOps::deleteAll(TaskDao &dao, TaskIdSet ids)
{
    int n = 0;
    for (qint64 id : uniqueIds(ids)) {
        if (!co_await activeTask(dao, id))
            continue;
        try {
            co_await dao.softDeleteTask(id);
            ++n;
        } catch (const std::exception &e) {
            qDebug() << "[tasks] delete failed" << id << e.what();
        }
    }
    co_return n;
}

QCoro::Task<int> TaskBatchOps::restoreAll(TaskDao &dao, TaskIdSet ids)
{
    int n = 0;
    for (qint64 id : uniqueIds(ids)) {
        try {
            if (co_await dao.restoreTask(id))
                ++n;
        } catch (const std::exception &e) {
            qDebug() << "[tasks] restore failed" << id << e.what();
        }
    }
    co_return n;
}

QCoro::Task<bool> confirmDeleteTasks(QWidget *context, int count)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return false;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除任务");
    request.message = count > 1 ? QStringLiteral("删除后进入回收站，30 天内可恢复。确定删除选中的 ") + QString::number(count)
            + QStringLiteral(" 项任务？")
                                : QStringLiteral("删除后进入回收站，30 天内可恢复。确定删除这项任务？");
    request.confirmText = QStringLiteral("删除");
    request.cancelText = QStringLiteral("取消");
    request.destructive = true;
    request.confirmKey = QStringLiteral("batch-delete-ok");
    request.cancelKey = QStringLiteral("batch-delete-cancel");
    co_return co_await dialogs->confirm(std::move(request));
}
