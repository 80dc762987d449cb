#include "pages/cabinet/cabinet_seams.h"

#include "pages/doc_templates/doc_template_sheets.h"

#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "pages/home/shell_seams.h"
#include "pages/widgets/task_edit/task_edit_seams.h"

#include "platform/ui/dialog_service.h"

#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

namespace cabinetseams {


QCoro::Task<std::optional<DocTemplate>> showDocTemplateEditSheet(
    QWidget *context, std::optional<DocTemplate> tpl, QList<DocTemplate> templates)
{
    auto editing = ::showDocTemplateEditSheet(context, std::move(tpl), std::move(templates));
    co_return co_await std::move(editing);
}

QCoro::Task<> showDocTemplateGenerateSheet(QWidget *context, DocTemplate tpl)
{
    auto generating = ::showDocTemplateGenerateSheet(context, std::move(tpl));
    co_await std::move(generating);
}

QCoro::Task<> showRecordSheet(QWidget *context, std::optional<qint64> moduleItemId)
{
    // The shell's stand-in takes no record yet; the real sheet binds the recording to it.
    Q_UNUSED(moduleItemId);
    auto opening = shellseams::showRecordSheet(context);
    co_await opening;
}

QCoro::Task<> showOcrCaptureFlow(QWidget *context, std::optional<qint64> taskId, std::optional<qint64> moduleItemId)
{
    Q_UNUSED(taskId);
    Q_UNUSED(moduleItemId);
    AppToast::show(context, QStringLiteral("当前平台不支持文字识别"), {QStringLiteral("info")});
    co_return;
}

QWidget *outdoorPhotoSection(std::function<void(QString source)> onPick, bool busy)
{
    // The edit sheet's seam of the same section, so both follow the real one when it lands.
    return taskedit::outdoorPhotoButton(std::move(onPick), false, busy);
}

} // namespace cabinetseams
