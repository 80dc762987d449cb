// The one way every screen that lists attachments opens an attachment full screen.
#pragma once

#include "core/db/attachments.h"

class QWidget;

// Pushes the full-screen preview page of the attachment on the navigator of context and returns at
// once; nothing waits for the page, which gives no result.
void openAttachmentPreview(QWidget *context, const Attachment &attachment);

// The preview page of one attachment, as the route above pushes it.
QWidget *makeAttachmentPreviewPage(const Attachment &attachment);
