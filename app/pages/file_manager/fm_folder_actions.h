// What the desktop file manager does to folders: the name dialog (create or rename), the folder
// context menu with its five actions, the delete confirmation and the move dialog, which also
// moves files. Every write goes through CabinetDao; the panes follow its watched queries. Toasts
// after an awaited step are shown only while the context that opened the dialog is still there.
#pragma once

#include "core/db/attachments.h"
#include "core/db/folders.h"

#include <QPoint>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace fm {

inline const QString kNameDialog = QStringLiteral("fm-name-dialog");
inline const QString kFolderMenu = QStringLiteral("fm-folder-menu");
inline const QString kDeleteFolderDialog = QStringLiteral("fm-delete-folder-dialog");
inline const QString kMoveDialog = QStringLiteral("fm-move-dialog");

enum class NameDialogMode { create, rename };

// Asks for a name; an accepted name is trimmed, refused with "名称不能为空" when nothing is left,
// and otherwise handed to action, which is awaited.
QCoro::Task<> showFolderNameDialog(QWidget *context, NameDialogMode mode,
    std::function<QCoro::Task<>(QString)> action, QString initialName = {}, QString parentName = {});

// The name dialog in create mode under the folder; toast "文件夹不存在" when it is gone.
QCoro::Task<> createSubFolder(QWidget *context, QString parentId, QString parentName);

QCoro::Task<> showFolderContextMenu(QWidget *context, Folder folder, QPoint globalPos);
QCoro::Task<> confirmDeleteFolder(QWidget *context, Folder folder);
// Moves the file when one is given, otherwise the folder.
QCoro::Task<> showMoveDialog(QWidget *context, std::optional<Attachment> moveFile, std::optional<Folder> moveFolder);

} // namespace fm
