/*
 * Forwards each request of the Records tab and the knowledge base to the neighbour's widget or
 * sheet, so callers need not include the neighbours' headers.
 */
#include "pages/records/records_seams.h"

#include "pages/cabinet/attachment_row.h"
#include "pages/cabinet/doc_template_panel.h"
#include "pages/fm_compact/file_manager_records_view.h"
#include "pages/home/shell_seams.h"

namespace recordsseams {

QWidget *fileManagerRecordsView()
{
    // Made without a parent: the caller has to place it in a widget tree or delete it.
    return new FileManagerRecordsView;
}

QWidget *attachmentRow(const Attachment &attachment, std::optional<QString> subtitle, std::function<void()> onTap)
{
    // The knowledge base's rows give no tag editing: no tags button.
    return new AttachmentRow(attachment, std::move(subtitle), std::move(onTap));
}

QWidget *docTemplatePanel()
{
    return new DocTemplatePanel;
}

QCoro::Task<> showRecordSheet(QWidget *context)
{
    // The named task lives in this coroutine's frame until the sheet has closed.
    auto opening = shellseams::showRecordSheet(context);
    co_await opening;
}

} // namespace recordsseams
