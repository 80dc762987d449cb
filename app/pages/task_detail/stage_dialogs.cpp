/*
 * Asks for a stage's name or for leave to delete a stage: each dialog fills a request, hands it to
 * the dialog service and awaits the answer. A missing service gives the same result as a cancel,
 * so callers need only one way out. Nothing is stored here; acting on the answer is left to the
 * caller.
 */
#include "pages/task_detail/stage_dialogs.h"

#include "platform/ui/dialog_service.h"

#include <QPointer>
#include <QWidget>

namespace {

// The texts come by value because a coroutine keeps such parameters in its own frame; references
// to the callers' temporaries would dangle once the prompt suspends.
QCoro::Task<std::optional<QString>> stageNameDialog(
    QWidget *context, QString confirm, QString initial, QString hint, QString title)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return std::nullopt;
    ui::TextPromptRequest request;
    request.title = title;
    request.message = QStringLiteral("阶段名称");
    request.initialText = initial;
    request.placeholder = hint;
    request.confirmText = confirm;
    request.cancelText = QStringLiteral("取消");
    auto asking = dialogs->promptText(request);
    const std::optional<QString> typed = co_await asking;
    if (!typed)
        co_return std::nullopt;
    // Blanks count as a cancel: "  " trims to nothing and gives none, while " A " comes back as
    // "A".
    const QString name = typed->trimmed();
    if (name.isEmpty())
        co_return std::nullopt;
    co_return name;
}

} // namespace

QCoro::Task<std::optional<QString>> showStageAddDialog(QWidget *context, QString defaultName)
{
    return stageNameDialog(
        context, QStringLiteral("添加"), std::move(defaultName), QStringLiteral("如：筹备期"), QStringLiteral("新增阶段"));
}

QCoro::Task<std::optional<QString>> showStageRenameDialog(QWidget *context, TaskStage stage)
{
    return stageNameDialog(
        context, QStringLiteral("保存"), stage.name, QStringLiteral("阶段名称"), QStringLiteral("重命名阶段"));
}

QString stageDeleteTitle(const QString &stageName)
{
    return QStringLiteral("删除「") + stageName + QStringLiteral("」");
}

QString stageDeleteMessage(const QString &targetName)
{
    return QStringLiteral("该阶段的子任务、附件、通知清单与工作小结将迁移到「") + targetName
        + QStringLiteral("」，不会丢失。确定删除？");
}

QCoro::Task<bool> showStageDeleteConfirm(QWidget *context, TaskStage stage, QString targetName)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return false;
    ui::ConfirmRequest request;
    request.title = stageDeleteTitle(stage.name);
    request.message = stageDeleteMessage(targetName);
    request.confirmText = QStringLiteral("删除");
    request.cancelText = QStringLiteral("取消");
    request.destructive = true;
    // Named before it is awaited, as in the prompt above.
    auto asking = dialogs->confirm(request);
    co_return co_await asking;
}
