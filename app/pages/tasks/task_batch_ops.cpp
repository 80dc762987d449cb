/*
 * Runs a batch on a set of task ids through the DAO and reduces the result to what the interface
 * needs: the changed ids, a count, or nothing after a failure. The TaskBatchOps functions let an
 * exception through; wrapping their task in orToastFailure is what turns it into a log line and a
 * toast. confirmDeleteTasks asks and deletes nothing, so the caller must check its answer before
 * calling deleteAll.
 */
#include "pages/tasks/task_batch_ops.h"

#include "core/db/task_dao.h"

#include "design_system/app_toast.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/ui/dialog_service.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

namespace {

// The parameters are taken by value, so the guarded pointer and the batch both live in the
// coroutine's frame until it ends.
template<class T> QCoro::Task<std::optional<T>> awaitOrToast(QPointer<QWidget> context, QCoro::Task<T> batch)
{
    std::exception_ptr failure;
    try {
        co_return co_await std::move(batch);
    } catch (...) {
        failure = std::current_exception();
    }
    qWarning().noquote() << "[tasks] batch failed, nothing of it written:" << errorMessage(failure);
    // The widget may have been destroyed while the batch ran; the QPointer is null then and the
    // log line is all that is left.
    if (context)
        AppToast::show(context, QStringLiteral("操作失败：") + errorMessage(failure),
            ToastOptions {QStringLiteral("error_outline")});
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<int>> orToastFailure(QWidget *context, QCoro::Task<int> batch)
{
    return awaitOrToast<int>(context, std::move(batch));
}

QCoro::Task<std::optional<TaskIdSet>> orToastFailure(QWidget *context, QCoro::Task<TaskIdSet> batch)
{
    return awaitOrToast<TaskIdSet>(context, std::move(batch));
}

QCoro::Task<TaskIdSet> TaskBatchOps::completeEach(TaskDao &dao, TaskIdSet ids)
{
    auto completing = dao.completeTasks(std::move(ids), async::Clock::current().now());
    co_return co_await std::move(completing);
}

QCoro::Task<int> TaskBatchOps::completeAll(TaskDao &dao, TaskIdSet ids)
{
    auto completing = completeEach(dao, std::move(ids));
    const TaskIdSet changed = co_await std::move(completing);
    // Counts the ids that came back, not the ids sent: five sent with two already done gives 3.
    co_return int(changed.size());
}

QCoro::Task<int> TaskBatchOps::resumeAll(TaskDao &dao, TaskIdSet ids)
{
    auto resuming = dao.resumeTasks(std::move(ids), async::Clock::current().now());
    const TaskIdSet changed = co_await std::move(resuming);
    co_return int(changed.size());
}

QCoro::Task<int> TaskBatchOps::deleteAll(TaskDao &dao, TaskIdSet ids)
{
    auto deleting = dao.softDeleteTasks(std::move(ids), async::Clock::current().now());
    const TaskIdSet changed = co_await std::move(deleting);
    co_return int(changed.size());
}

QCoro::Task<int> TaskBatchOps::restoreAll(TaskDao &dao, TaskIdSet ids)
{
    auto restoring = dao.restoreTasks(std::move(ids), async::Clock::current().now());
    const TaskIdSet changed = co_await std::move(restoring);
    co_return int(changed.size());
}

QCoro::Task<bool> confirmDeleteTasks(QWidget *context, int count)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    // With no dialog service the question cannot be asked, so the answer is no.
    if (!dialogs)
        co_return false;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除任务");
    // A count of 1 or less takes the sentence without a number; 3 gives "选中的 3 项任务".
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
