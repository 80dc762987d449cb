/*
 * Opens the edit sheet and completes when the sheet's task does; the caller awaits this.
 */
#include "pages/task_detail/task_edit_seam.h"

#include "platform/ui/dialog_service.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"

#include <QLabel>
#include <QPointer>

QCoro::Task<> showTaskEditSheetFor(QWidget *context, Task task)
{
    auto sheet = TaskEditSheet::show(context, std::move(task));
    co_await sheet;
}
