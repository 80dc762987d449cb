// Where the phone file manager meets its neighbours' sheets: one function each. The collect sheet
// is the one the desktop file manager calls (fm_seams.h).
#pragma once

#include "pages/file_manager/fm_seams.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace fmseams {

// The recording sheet without a module record; a recording saved there is a file at the root.
QCoro::Task<> showRecordSheet(QWidget *context);
// The recording player of one stored recording.
QCoro::Task<> showRecordingPlayerSheet(QWidget *context, QString name, QString path);

} // namespace fmseams
