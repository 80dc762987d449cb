// The two sheets of voice memos: recording one through the host's recorder and keeping it on this
// device as an attachment row (never uploaded), and playing one local audio file through the host's
// audio channel. Both open as bottom sheets over the context's navigator.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// Records one memo: a free memo goes into the document library (the root of the cabinet), one with
// a module item is attached to that record (a meeting). True only when the sheet closed after
// saving a recording; any other way of closing gives false.
QCoro::Task<bool> showRecordSheet(QWidget *context, std::optional<qint64> moduleItemId = std::nullopt);

// Plays the local file at path, shown under name; completes when the sheet has closed, which stops
// the playback.
QCoro::Task<> showRecordingPlayerSheet(QWidget *context, QString name, QString path);
