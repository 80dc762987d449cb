// Where the Records tab and the knowledge base meet their neighbours' pieces: one function (or
// holder) each. Until a neighbour's code is in the program its function gives a stand-in (a widget
// named "pending-" + the class name), so putting in the real one touches this pair only.
#pragma once

#include "core/db/attachments.h"
#include "providers/fm_compact_providers.h"

#include "platform/state/state.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace recordsseams {

// FileManagerRecordsView: the file side of the Records tab.
QWidget *fileManagerRecordsView();

// AttachmentRow: one attachment as a tappable card; the subtitle replaces the date line. No tags
// action is given here, so the row shows no tag button.
QWidget *attachmentRow(const Attachment &attachment, std::optional<QString> subtitle, std::function<void()> onTap);

// DocTemplatePanel: the document templates tab of the knowledge base.
QWidget *docTemplatePanel();

// showRecordSheet without a module record; completes when the sheet closes.
QCoro::Task<> showRecordSheet(QWidget *context);

} // namespace recordsseams
