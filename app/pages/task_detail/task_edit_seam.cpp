#include "pages/task_detail/task_edit_seam.h"

#include "platform/ui/dialog_service.h"

#include <QLabel>
#include <QPointer>

QCoro::Task<> showTaskEditSheetFor(QWidget *context, Task task)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    auto sheet = dialogs->showSheet(QStringLiteral("task-edit-sheet"), [name = task.name]() -> QWidget * {
        auto *standIn = new QLabel(QStringLiteral("编辑「%1」").arg(name));
        standIn->setObjectName(QStringLiteral("pending-TaskEditSheet"));
        standIn->setAccessibleName(standIn->text());
        standIn->setMinimumSize(320, 200);
        standIn->setAlignment(Qt::AlignCenter);
        return standIn;
    });
    co_await sheet;
}
