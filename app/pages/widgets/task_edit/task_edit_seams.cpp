/*
 * Forwards the sheet's requests to the capture and settings screens. Two functions build a widget
 * and return it without a parent, so the caller has to place it; the other three await a coroutine
 * of those screens and complete when it does. Nothing is kept between calls.
 */
#include "pages/widgets/task_edit/task_edit_seams.h"

#include "pages/capture/doc_task_extract_sheet.h"
#include "pages/capture/outdoor_photo_section.h"
#include "pages/settings/name_list_sheets.h"

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace taskedit {

QWidget *outdoorPhotoButton(std::function<void(QString source)> onPick, bool galleryAllowed, bool busy)
{
    return new OutdoorPhotoSection(std::move(onPick), galleryAllowed, busy);
}

QWidget *outdoorStagedPhotoStrip(const QList<AttachmentsCompanion> &photos, std::function<void(int)> onRemove)
{
    return new OutdoorStagedPhotoStrip(photos, std::move(onRemove));
}

QCoro::Task<> showDocTaskExtractFlow(QWidget *context)
{
    // The leading :: is needed: unqualified, the name would find this function and recurse.
    auto flow = ::showDocTaskExtractFlow(context);
    co_await flow;
}

QCoro::Task<> showCategoryManageSheet(QWidget *context)
{
    auto opening = CategoryManageSheet::show(context);
    co_await opening;
}

QCoro::Task<> showDepartmentManageSheet(QWidget *context)
{
    auto opening = DepartmentManageSheet::show(context);
    co_await opening;
}

} // namespace taskedit
