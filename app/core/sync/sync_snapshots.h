// The texts the sync engine compares to notice local changes, made on the database's worker from
// the synchronised tables. Each read encodes only the rows that are new or changed since the read
// before and joins the kept encodings of the rest, so an edit to one of ten thousand tasks encodes
// one record and the UI thread receives a finished text. The texts are byte for byte those of
// encodeTasks, encodeModuleItems and encodeAttachments of the same rows.
#pragma once

#include "platform/async/stream.h"

#include <QFuture>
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

// A table's text, and the rows it was made of.
struct TableText
{
    QString text;
    LocalTimes times;
};

// The kept encodings of the three tables. Read on the database's worker (its watched queries and
// the reads after a pull take turns there, so they share it); a read made with an ...Apart call
// runs on the thread pool, and the next read of that table waits for it.
class SyncTexts : public std::enable_shared_from_this<SyncTexts>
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

    // The same texts with their rows, read whole on the thread pool through a connection of its own
    // to the database file at path, so that the worker is not held up by it at all (a pull writes its
    // next key meanwhile): it sees what was committed when it begins, the file's write-ahead log
    // letting it read while the worker writes. Called on the worker like the others; the object
    // must be owned by a shared pointer.
    QFuture<TableText> tasksApart(const QString &path);
    QFuture<TableText> moduleApart(const QString &path, WorkModule module);
    QFuture<TableText> attachmentsApart(const QString &path);

private:
    struct State;
    std::unique_ptr<State> _state;
};

async::Stream<QString> watchTasksText(AppDatabase &db, std::shared_ptr<SyncTexts> texts);
async::Stream<QMap<QString, QString>> watchModuleTexts(AppDatabase &db, std::shared_ptr<SyncTexts> texts);
async::Stream<QString> watchAttachmentsText(AppDatabase &db, std::shared_ptr<SyncTexts> texts);

} // namespace syncsnapshots
