// Where the task edit sheet meets screens of other areas: the outdoor photo button, the staged
// photo strip and the document-to-tasks flow of the capture screens, and the category and
// department management sheets.
#pragma once

#include "core/db/attachments.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace taskedit {

// The outdoor photo button (OutdoorPhotoSection): onPick gets the picker source of the button
// tapped; while busy it takes no taps.
QWidget *outdoorPhotoButton(std::function<void(QString source)> onPick, bool galleryAllowed, bool busy);
// The strip of staged photos (OutdoorStagedPhotoStrip); onRemove gets the photo's index.
QWidget *outdoorStagedPhotoStrip(const QList<AttachmentsCompanion> &photos, std::function<void(int)> onRemove);
// Starts the document-to-tasks flow (showDocTaskExtractFlow) over the sheet.
QCoro::Task<> showDocTaskExtractFlow(QWidget *context);
// The management sheets; they complete when the sheet has closed.
QCoro::Task<> showCategoryManageSheet(QWidget *context);
QCoro::Task<> showDepartmentManageSheet(QWidget *context);

} // namespace taskedit
