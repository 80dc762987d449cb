// Where the cabinet's pieces meet screens of other areas that are not in this tree yet: the
// document template edit and generate sheets, the recording sheet, the text-recognition entry and
// the outdoor photo button. Each neighbour has one function here; until its own code is in the
// program the function stands in (a sheet named "pending-" + the neighbour's class name, or the
// least the caller relies on), so swapping in the real one touches this file only.
#pragma once

#include "core/logic/documents/doc_templates.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace cabinetseams {

// The dialog names the sheets open under, so tests answer them.
inline const QString kDocTemplateEditSheetName = QStringLiteral("doc-template-edit-sheet");
inline const QString kDocTemplateGenerateSheetName = QStringLiteral("doc-template-generate-sheet");

// _DocTemplateEditSheet as a full-height bottom sheet on a transparent background, given the
// template (none for a new one) and the list on screen; the saved template, or none when closed
// without saving. The sheet's result is a QVariant holding a DocTemplate.
QCoro::Task<std::optional<DocTemplate>> showDocTemplateEditSheet(
    QWidget *context, std::optional<DocTemplate> tpl, QList<DocTemplate> templates);

// DocTemplateGenerateSheet::show; completes when the sheet closes.
QCoro::Task<> showDocTemplateGenerateSheet(QWidget *context, DocTemplate tpl);

// showRecordSheet with the module record the recording is bound to; the result is not used.
QCoro::Task<> showRecordSheet(QWidget *context, std::optional<qint64> moduleItemId);

// showOcrCaptureFlow for a task or a module record (or neither); on this platform the flow only
// says that text recognition is not supported.
QCoro::Task<> showOcrCaptureFlow(
    QWidget *context, std::optional<qint64> taskId = std::nullopt, std::optional<qint64> moduleItemId = std::nullopt);

// OutdoorPhotoSection without its second gallery button: onPick gets the source of the tapped
// button; while busy it takes no taps.
QWidget *outdoorPhotoSection(std::function<void(QString source)> onPick, bool busy);

} // namespace cabinetseams
