#include "pages/widgets/attachments/attachment_preview.h"

#include "platform/async/spawn.h"
#include "platform/ui/navigator.h"

#include <QLabel>

namespace {
const QString kTag = QStringLiteral("[attachment-preview]");
} // namespace

QWidget *makeAttachmentPreviewPage(const Attachment &attachment)
{
    // The task detail's preview page is built apart; until it lands a stand-in names it.
    auto *page = new QLabel(QStringLiteral("AttachmentPreviewPage · ") + attachment.name);
    page->setObjectName(QStringLiteral("pending-AttachmentPreviewPage"));
    page->setAccessibleName(page->text());
    page->setAlignment(Qt::AlignCenter);
    return page;
}

void openAttachmentPreview(QWidget *context, const Attachment &attachment)
{
    auto *nav = context ? ui::Navigator::of(context) : nullptr;
    if (!nav)
        return;
    auto opening = nav->push(makeAttachmentPreviewPage(attachment),
        {QStringLiteral("/attachment-preview"), QVariant::fromValue(attachment.id)});
    async::spawn(std::move(opening), kTag);
}
