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
        auto reading = dao.getById(id);
        std::optional<Task> t = co_await std::move(reading);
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
        auto reading = activeTask(dao, id);
        const std::optional<Task> task = co_await std::move(reading);
        if (!task || task->status == TaskStatus::done)
            continue;
        try {
            auto writing = dao.updateStatus(id, TaskStatus::done, now);
            co_await std::move(writing);
            changed.append(id);
        } catch (const std::exception &e) {
            qDebug() << "[tasks] complete failed" << id << e.what();
        }
    }
    co_return changed;
}

QCoro::Task<int> TaskBatchOps::completeAll(TaskDao &dao, TaskIdSet ids)
{
    auto completing = completeEach(dao, std::move(ids));
    const TaskIdSet changed = co_await std::move(completing);
    co_return int(changed.size());
}

QCoro::Task<int> TaskBatchOps::resumeAll(TaskDao &dao, TaskIdSet ids)
{
    int n = 0;
    for (qint64 id : uniqueIds(ids)) {
        auto reading = activeTask(dao, id);
        if (!co_await std::move(reading))
            continue;
        try {
            auto writing = dao.updateStatus(id, TaskStatus::progress);
            co_await std::move(writing);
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
        auto reading = activeTask(dao, id);
        if (!co_await std::move(reading))
            continue;
        try {
            auto writing = dao.softDeleteTask(id);
            co_await std::move(writing);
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
            auto writing = dao.restoreTask(id);
            if (co_await std::move(writing))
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
    auto asking = dialogs->confirm(std::move(request));
    co_return co_await std::move(asking);
}
