// Pure operations on the JSON texts of the record keys: the merge of the device's and the server's
// array of one key by record id and change time, the removal of records deleted on this device
// (tombstones), and the deletion log "deleted_log_v1" that tells other devices what was deleted for
// good and when. Nothing here touches storage.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <string_view>

struct DeletedLogEntry
{
    QString kind; // "task", "attachment" or a work-module name
    qint64 id = 0; // the id the deleted row had
    qint64 at = 0; // deletion time, milliseconds since the epoch

    bool operator==(const DeletedLogEntry &) const = default;
};

// Every local record, with the newer of the two versions where both sides have the same id, then
// the server's records the device lacks, then the server's elements that are not records. A record
// from the server wins when either side has no change time. Local text comes back unchanged when
// either text is not a JSON array, when either array is empty (then the other one), or when a local
// element is not a record with an id.
QString mergeArrayValues(const QString &local, const QString &remote);
// The same with the server's text as the UTF-8 bytes it came in, which spares a copy of it.
QString mergeArrayValues(const QString &local, std::string_view remote);
// The same on UTF-8 texts: the bytes of the merged text, which are local itself (not a copy) when
// the merge leaves the local text as it is or gives its bytes (nothing of the server's taken, the
// local text compact).
QByteArray mergeArrayValues(const QByteArray &local, std::string_view remote);
// The same with the local text as it is held: the merged text in UTF-8, or none when it is the local
// text itself (as above). No whole UTF-8 copy of the local text is made.
std::optional<QByteArray> mergeArrayValuesToUtf8(const QString &local, std::string_view remote);

// The text without the records whose numeric id is in ids. Any element with an id that is present
// and not a number leaves the whole text as it was.
QString applyTombstones(const QString &text, const QSet<qint64> &ids);
// The same on UTF-8 text (text itself wherever it is left as it was).
QByteArray applyTombstones(const QByteArray &text, const QSet<qint64> &ids);

// The entries of a deletion-log text; elements that are not well-formed entries are passed over.
// Never fails: anything but a JSON array gives no entries.
QList<DeletedLogEntry> decodeDeletedLog(const QString &text);

// The log that holds every entry of both, each (kind, id) once, in first-seen order, with its latest
// time. Nothing is ever dropped.
QString mergeDeletedLogs(const std::optional<QString> &remote, const QList<DeletedLogEntry> &entries);

// Orders two change times as instants. Texts in one shape (the form every writer of this system
// uses) are compared as they are, which is time order; any other pair is read as microseconds since
// the epoch, and only when one of them is no time at all as plain text. Negative, zero, positive.
int compareChangeTimes(const QString &a, const QString &b);
