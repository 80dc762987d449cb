// The actions on one cabinet file in the desktop file manager: its context menu, the confirmed
// permanent deletion and the dialog that sets, changes or clears its due date.
#pragma once

#include "core/db/attachments.h"

#include <QDateTime>
#include <QPoint>
#include <QString>

#include <qcoro/qcorotask.h>

class AppDatabase;
class QWidget;

namespace fm {

inline const QString kFileMenu = QStringLiteral("fm-file-menu");
inline const QString kDeleteFileDialog = QStringLiteral("fm-delete-file-dialog");
inline const QString kDueDialog = QStringLiteral("fm-due-dialog");

QCoro::Task<> showFileContextMenu(QWidget *context, Attachment file, QPoint globalPos);
QCoro::Task<> confirmDeleteFile(QWidget *context, Attachment file);
// The row and a deletion record in one transaction; after the commit the local copy goes, when it
// lies in the application's own folders (a data URL names no file).
QCoro::Task<> deleteCabinetFile(AppDatabase *db, Attachment file);
QCoro::Task<> showDueDialog(QWidget *context, Attachment file);
// "2025-03-08".
QString fmtDue(const QDateTime &t);

} // namespace fm
