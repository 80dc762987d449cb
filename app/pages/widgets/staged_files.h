// Files picked for a record that does not exist yet: each is stored on this device at once and held
// as an attachment row without an owner; the save binds the rows, and a removal or an editor closed
// before the save deletes the stored file again.
#pragma once

#include "core/db/attachments.h"
#include "core/logic/attachments/attachment_picking.h"

#include "platform/ui/engine_context.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace stagedfiles {

// Deletes the stored file of a row that will never be bound.
void deleteStoredFile(const AttachmentsCompanion &row);

// One pick through the host's file and image pickers; none when the user cancels. Throws when the
// device has no pickers.
QCoro::Task<std::optional<AttachmentPickResult>> pickThroughHost(ui::EngineContext host, QString source);

// Picks one file for editor: the row while isOpen() still holds afterwards, else the stored file is
// deleted again and none. A failure is an error toast on the open editor: failurePrefix and the
// message.
QCoro::Task<std::optional<AttachmentsCompanion>> pick(
    QPointer<QWidget> editor, std::function<bool()> isOpen, ui::EngineContext host, QString source, QString failurePrefix);

// Deletes the stored file of the row at index and drops it; false when there is no such row.
bool remove(QList<AttachmentsCompanion> &rows, int index);

} // namespace stagedfiles
