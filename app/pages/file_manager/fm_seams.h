// Where the desktop file manager meets its neighbours' pieces: the collect sheet and the tag editor
// of the cabinet page, and the dialogs that add a cabinet tag and remove one. Each is one function;
// until a neighbour's own code is in the program the function gives a stand-in, so wiring the real
// one touches this file only.
#pragma once

#include "core/db/attachments.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace fmseams {

// showCollectSheet: the user picks a source; the picked file becomes a cabinet file carrying the
// default tags, moved into folderId when one is given (otherwise it stays at the root).
QCoro::Task<> showCollectSheet(
    QWidget *context, QStringList defaultTags = {}, std::optional<QString> folderId = std::nullopt);
// editAttachmentTags: the tag editor of one file, which stores the chosen tags itself.
QCoro::Task<> editAttachmentTags(QWidget *context, Attachment file);
// The cabinet's new-tag dialog; on "创建" with a non-blank name the tag joins the vocabulary. No toast.
QCoro::Task<> addCabinetTagDialog(QWidget *context);

// What the collect sheet was last asked, for tests of the callers.
struct CollectRequest
{
    QStringList defaultTags;
    std::optional<QString> folderId;
};
std::optional<CollectRequest> lastStandInCollect();

} // namespace fmseams
