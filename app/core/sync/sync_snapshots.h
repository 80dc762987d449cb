// The texts the sync engine compares to notice local changes, made on the database's worker from
// watched queries of the synchronised tables. Each run encodes only the rows that are new or changed
// since the run before and joins the kept encodings of the rest, so an edit to one of ten thousand
// tasks encodes one record and the UI thread receives a finished text. The texts are byte for byte
// those of encodeTasks, encodeModuleItems and encodeAttachments of the same rows.
#pragma once

#include "platform/async/stream.h"

#include <QMap>
#include <QString>

class AppDatabase;

namespace syncsnapshots {

// Every task row, the recycle bin included.
async::Stream<QString> watchTasksText(AppDatabase &db);
// Module key to the text of that module's records; modules without a key or without rows have none.
async::Stream<QMap<QString, QString>> watchModuleTexts(AppDatabase &db);
async::Stream<QString> watchAttachmentsText(AppDatabase &db);

} // namespace syncsnapshots
