// The texts the sync engine compares to notice local changes, made on the database's worker from
// the synchronised tables. Each read encodes only the rows that are new or changed since the read
// before and joins the kept encodings of the rest, so an edit to one of ten thousand tasks encodes
// one record and the UI thread receives a finished text. The texts are byte for byte those of
// encodeTasks, encodeModuleItems and encodeAttachments of the same rows.
#pragma once

#include "platform/async/stream.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class AppDatabase;
enum class WorkModule;
namespace sql {
class Connection;
}

namespace syncsnapshots {

// The id and change time (µs) of each row.
using LocalTimes = QList<std::pair<qint64, qint64>>;

// The kept encodings of the three tables. Used on the database's worker only (its watched queries
// and the reads after a pull take turns there, so they share it).
class SyncTexts
{
public:
    SyncTexts();
    ~SyncTexts();

    // Every task row, the recycle bin included.
    QString tasksText(sql::Connection &c);
    // Module key to the text of that module's records; modules without a key or rows have none.
    QMap<QString, QString> moduleTexts(sql::Connection &c);
    // The text of one travelling module's records ("[]" for none), its rows alone read.
    QString moduleText(sql::Connection &c, WorkModule module);
    QString attachmentsText(sql::Connection &c);

    // The rows of the last read of each table (of a module's records).
    LocalTimes taskTimes() const;
    LocalTimes moduleTimes(WorkModule module) const;
    LocalTimes attachmentTimes() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

async::Stream<QString> watchTasksText(AppDatabase &db, std::shared_ptr<SyncTexts> texts);
async::Stream<QMap<QString, QString>> watchModuleTexts(AppDatabase &db, std::shared_ptr<SyncTexts> texts);
async::Stream<QString> watchAttachmentsText(AppDatabase &db, std::shared_ptr<SyncTexts> texts);

} // namespace syncsnapshots
