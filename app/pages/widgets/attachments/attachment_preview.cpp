/*
 * Pushes one attachment's full-screen page on the navigator found from a widget, as a route that
 * carries the attachment's id.
 */
#include "pages/widgets/attachments/attachment_preview.h"

#include "pages/widgets/attachments/attachment_preview_page.h"

#include "platform/async/spawn.h"
#include "platform/ui/navigator.h"

namespace {
const QString kTag = QStringLiteral("[attachment-preview]");
} // namespace

QWidget *makeAttachmentPreviewPage(const Attachment &attachment)
{
    return new AttachmentPreviewPage(attachment);
}

void openAttachmentPreview(QWidget *context, const Attachment &attachment)
{
    // A null context, or one without a navigator, ends the call here before a page is built.
    auto *nav = context ? ui::Navigator::of(context) : nullptr;
    if (!nav)
        return;
    auto opening = nav->push(makeAttachmentPreviewPage(attachment),
        {QStringLiteral("/attachment-preview"), QVariant::fromValue(attachment.id)});
    async::spawn(std::move(opening), kTag);
}
