// Where the phone file manager meets its neighbours' sheets. Each neighbour has one function here;
// until its own code is in the program the function opens a stand-in sheet named "pending-" + the
// neighbour's class name, so swapping in the real one touches this file only.
#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace fmseams {

// The collect sheet: a picked file becomes a cabinet file with the default tags, in folderId when
// one is given (else at the root). Completes when the sheet closes.
QCoro::Task<> showCollectSheet(QWidget *context, QStringList defaultTags = {}, std::optional<QString> folderId = {});
// The recording sheet without a module record; a recording saved there is a file at the root.
QCoro::Task<> showRecordSheet(QWidget *context);
// The recording player of one stored recording.
QCoro::Task<> showRecordingPlayerSheet(QWidget *context, QString name, QString path);

} // namespace fmseams
