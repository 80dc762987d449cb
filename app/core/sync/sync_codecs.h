// What travels between the device and the server: the JSON record of a task, of a work-module record
// and of an attachment, the text form of dates, and the decoders that turn received records back into
// insert rows. The backup file writes and reads its tables with the same codecs.
//
// Every text here is compact and written the same way every time: the engine notices local changes
// by comparing these texts, so equal data must give equal bytes. Task, module and attachment lists
// are written in ascending id order whatever order the rows come in, so the text of the watched
// tables and the text a push or pull reads from storage agree.
#pragma once

#include "core/db/attachments.h"
#include "core/db/module_items.h"
#include "core/db/tasks.h"
#include "core/utils/json_util.h"

#include "platform/async/app_error.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A received record whose "id" (or a task's "progress") is present but of the wrong type. The pull
// stops applying that key's records on it.
class SyncRecordError : public AppError
{
public:
    using AppError::AppError;
};

namespace synccodec {

// "2025-05-09T18:00:00.000": local wall time for a local value (times read from the database are
// local), universal time with a final "Z" for any other; the empty text for none.
QString dateText(const QDateTime &t);
QString dateText(const std::optional<QDateTime> &t);
// The same form from microseconds since the epoch, in local time; three more digits of microseconds
// follow the milliseconds when they are not zero.
QString dateTextMicros(qint64 epochMicros);

// A text holding an ISO-8601 date or date-time (date alone, "T" or a blank before the time, a
// fraction, "Z" or an offset); none for anything else, the empty text and non-texts included.
std::optional<QDateTime> parseDate(const Json &value);
std::optional<QDateTime> parseDate(const QString &text);

// The text form of a scalar: a text as it is, a number in decimal, a boolean as "true" or "false";
// none for null or an absent value. Lists and objects give their compact JSON text.
std::optional<QString> textForm(const Json *value);

// While one lives, the decoders on this thread take its time for a record without a readable
// change or creation time instead of the clock's (decoding on a worker thread reads no clock).
class ScopedDecodeNow
{
public:
    explicit ScopedDecodeNow(QDateTime now);
    ~ScopedDecodeNow();
    ScopedDecodeNow(const ScopedDecodeNow &) = delete;
    ScopedDecodeNow &operator=(const ScopedDecodeNow &) = delete;

private:
    QDateTime _now;
    const QDateTime *_outer;
};

// While one lives, the decoders on this thread give a time without a zone as a universal date-time
// of the same instant, for records that go straight into the database (which keeps instants) and
// are never shown or encoded as decoded. A local date-time costs a lock of the whole process (Qt's
// and the C library's) to make: thousands of records decoded on several threads would take turns.
class ScopedStorageDates
{
public:
    ScopedStorageDates();
    ~ScopedStorageDates();
    ScopedStorageDates(const ScopedStorageDates &) = delete;
    ScopedStorageDates &operator=(const ScopedStorageDates &) = delete;

private:
    bool _outer;
};

} // namespace synccodec

// ---- tasks ---------------------------------------------------------------------------------------

Json encodeTask(const Task &task);
// The compact text of encodeTask(task), byte for byte, written without building the value first
// (the texts the engine compares are made of thousands).
QString encodeTaskText(const Task &task);
// The JSON array text of the tasks in ascending id order.
QString encodeTasks(QList<Task> rows);
// An insert row for every column but the repetition fields, or none when "id", "name" or "deadline"
// is missing or unusable. Throws SyncRecordError for an "id" or "progress" of the wrong type.
std::optional<TasksCompanion> decodeTaskCompanion(const Json &map);

// ---- work-module records -------------------------------------------------------------------------

Json encodeModuleItem(const ModuleItem &item);
// Module key to the JSON array text of that module's records in ascending id order. Modules without
// a key (duty) and modules without rows have no entry.
QMap<QString, QString> encodeModuleItems(QList<ModuleItem> rows);
// Throws SyncRecordError for an "id" of the wrong type.
std::optional<ModuleItemsCompanion> decodeModuleItemCompanion(const Json &map);

// ---- attachments ---------------------------------------------------------------------------------

// The local path never travels.
Json encodeAttachment(const Attachment &attachment);
// The JSON array text of the attachments in ascending id order.
QString encodeAttachments(QList<Attachment> rows);
// The cabinet fields are set only when the record carries their key, so a record from an older
// client leaves the local values alone. The path is always the empty text.
std::optional<AttachmentsCompanion> decodeAttachmentCompanion(const Json &map);
