// Where the evidence card meets the capture screens of another area: the outdoor photo section and
// the text-recognition entry. Until those land, each stands in with a small piece named "pending-"
// + the class it waits for; the real screen replaces only the body here.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace evidence {

// The outdoor photo section (OutdoorPhotoSection): onPick gets the picker source the user chose.
QWidget *outdoorPhotoSection(std::function<void(QString source)> onPick, bool extraGalleryButton, bool busy);
// The text-recognition entry (showOcrCaptureFlow) for the task and stage; completes when it closes.
QCoro::Task<> showOcrCaptureFlow(QWidget *context, qint64 taskId, std::optional<QString> stageId);

} // namespace evidence
