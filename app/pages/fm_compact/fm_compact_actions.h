// What the phone file manager does with a file or a folder: opening a file, taking a file shared in
// from outside into the cabinet, and the folder and file action sheets with their name, rename and
// delete dialogs. Every routine takes the opening screen as context: writes go on after that screen
// has gone, its toasts are then left out. A store failure nobody here can explain is logged under
// "[cabinet]" by the caller's spawn and shows no toast.
#pragma once

#include "core/db/attachments.h"
#include "core/logic/cabinet/share_in.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// Counts the open (not awaited) and plays a recording or previews anything else; returns at once.
void openFmFile(QWidget *context, const Attachment &file);

// Files a staged item into the cabinet root; never throws. A second call for an item still being
// filed (here or on the share-in page) does nothing.
QCoro::Task<> takeStagingIntoLibrary(QWidget *context, ShareInItem item);

// The folder action sheet ("fm-folder-actions"); nothing opens when no delivered folder has the id.
QCoro::Task<> showFmFolderActions(QWidget *context, QString folderId);
// The file action sheet ("fm-file-actions"), worded from the file as it is now.
QCoro::Task<> showFmFileActions(QWidget *context, Attachment file);
// Creates a folder under parentId, or with renameId gives that folder a new name.
QCoro::Task<> showFmNameDialog(
    QWidget *context, QString parentId, std::optional<QString> renameId = std::nullopt, QString initialName = {});
