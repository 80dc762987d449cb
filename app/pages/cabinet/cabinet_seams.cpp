/*
 * Passes the cabinet's calls on to global functions and a widget from other areas, so that the
 * cabinet's screens depend on these signatures alone. Each sheet function is a coroutine that
 * finishes when the task it forwards to does, and an exception from that task reaches whoever
 * awaits it.
 */
#include "pages/cabinet/cabinet_seams.h"

#include "pages/capture/outdoor_photo_section.h"
#include "pages/capture/recording_sheets.h"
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
    // The leading :: names the global function; without it the lookup would find this wrapper as
    // well.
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
    auto opening = ::showRecordSheet(context, moduleItemId);
    co_await std::move(opening);
}

QCoro::Task<> showOcrCaptureFlow(QWidget *context, std::optional<qint64> taskId, std::optional<qint64> moduleItemId)
{
    auto flow = ::showOcrCaptureFlow(context, taskId, std::nullopt, moduleItemId);
    co_await std::move(flow);
}

QWidget *outdoorPhotoSection(std::function<void(QString source)> onPick, bool busy)
{
    // Made without a parent, so the caller has to put it in a layout or delete it.
    return new OutdoorPhotoSection(std::move(onPick), false, busy);
}

} // namespace cabinetseams
