// The backup file: a ZIP archive holding "backup.json" (the whole local data as one compact JSON
// document), "checksum.txt" (the SHA-256 of the exact bytes of backup.json, lower-case hex) and one
// entry "files/<attachment id>" per attachment file, in that order.
//
// The writer reads the tables directly; the reader checks the archive step by step and refuses a
// file with a BackupFormatException whose message tells the user what is wrong. Reading is bounded:
// an archive with too many entries, one that would inflate past the byte limit (counted while
// inflating) or one with an entry name that is absolute or climbs out with ".." is refused.
#pragma once

#include "core/backup/backup_format.h"
#include "core/db/cabinet_tags.h"
#include "core/db/deleted_records.h"
#include "core/db/task_logs.h"
#include "core/utils/json_util.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AppDatabase;

namespace backupmsg {
inline const QString notZip = QStringLiteral("无法识别的备份文件：不是有效的 .tvbak 归档，可能选错了文件或已损坏");
inline const QString noDocument = QStringLiteral("备份文件缺少 backup.json，可能已损坏");
inline const QString documentUnreadable = QStringLiteral("备份文件内容读取失败，可能已损坏");
inline const QString noChecksum = QStringLiteral("备份文件缺少校验信息，可能已损坏");
inline const QString checksumUnreadable = QStringLiteral("备份文件校验信息读取失败，可能已损坏");
inline const QString checksumMismatch = QStringLiteral("备份文件校验不一致，文件可能被篡改或传输损坏，请重新导出");
inline const QString notAnObject = QStringLiteral("备份文件内容无法解析，可能已损坏");
inline const QString dataUnreadable = QStringLiteral("备份文件数据段解析失败，可能已损坏");
inline const QString tooLarge = QStringLiteral("备份文件过大或条目过多，超出可导入的上限，已拒绝导入");
inline const QString unsafeName = QStringLiteral("备份文件中含有不安全的条目名称，可能已被篡改，已拒绝导入");
QString newerFormat(qint64 version);
QString olderFormat(qint64 version);
} // namespace backupmsg

struct BackupAccountInfo
{
    QString name;
    qint64 userId = 0;
    bool guest = false;

    bool operator==(const BackupAccountInfo &) const = default;

    Json toJson() const;
    static BackupAccountInfo fromJson(const Json &object);
};

struct BackupManifest
{
    qint64 formatVersion = 0;
    qint64 schemaVersion = 0;
    QString appVersion;
    QString createdAt;
    BackupAccountInfo account;
    QMap<QString, qint64> counts;

    bool operator==(const BackupManifest &) const = default;
};

struct BackupBundle
{
    BackupManifest manifest;
    QList<Json> tasks;
    QList<Json> moduleItems;
    QList<Json> attachments;
    QList<Json> cabinetTags;
    QList<Json> taskLogs;
    QList<Json> deletedRecords;
    QMap<QString, QString> kv;
    QMap<QString, QByteArray> files; // the name after "files/" to the entry's bytes
};

// What the reader takes on at most. The defaults leave room for any real cabinet and refuse
// archives built to exhaust memory.
struct BackupReadLimits
{
    qint64 maxEntries = 200'000;
    qint64 maxInflatedBytes = qint64(4) << 30;
    // "backup.json" alone, the one entry held in memory: far above the document of a large office.
    qint64 maxDocumentBytes = qint64(256) << 20;
};

namespace backupzip {
class ArchiveReader;
}

// A backup that passed the checks, its records parsed and its file entries listed but not
// inflated. Files are inflated one at a time straight into where they go, against what is left of
// the archive's budget, so memory does not grow with what the archive holds or claims.
class BackupReader
{
public:
    // The checks and messages of parseBackup, in its order. The reader is used from one thread at
    // a time.
    static std::unique_ptr<BackupReader> open(const QByteArray &bytes, const BackupReadLimits &limits = {});
    // The same over a file on disk, read as needed; a path that is no regular file is not a backup.
    static std::unique_ptr<BackupReader> openFile(const QString &path, const BackupReadLimits &limits = {});
    ~BackupReader();
    BackupReader(const BackupReader &) = delete;
    BackupReader &operator=(const BackupReader &) = delete;

    // The bundle without file contents (its files map stays empty).
    const BackupBundle &records() const { return _records; }
    // The same, moved out: the reader keeps only what it needs to inflate the files.
    BackupBundle takeRecords() { return std::move(_records); }
    // The names after "files/" of the file entries, in ascending order.
    QStringList fileNames() const { return _files.keys(); }
    // Inflates one file entry into sink, chunk by chunk, and returns its size. Past the budget the
    // archive is refused as too large; an unreadable entry or a failing sink is a damaged data
    // section. A null sink only counts.
    qint64 inflateFile(const QString &name, const std::function<bool(const char *, qint64)> &sink);
    // The size a file entry declares once inflated (0 for a name that is no entry). A header can lie:
    // only what inflating counts is certain.
    qint64 declaredFileSize(const QString &name) const;

private:
    BackupReader(std::unique_ptr<backupzip::ArchiveReader> zip, const BackupReadLimits &limits);
    void check();

    std::unique_ptr<backupzip::ArchiveReader> _zip;
    BackupReadLimits _limits;
    qint64 _budget = 0;
    BackupBundle _records;
    QMap<QString, qsizetype> _files; // name after "files/" to its archive index (the last one of a name)
};

inline constexpr int kBackupFormatVersion = 1;
inline constexpr auto kBackupDocumentEntry = "backup.json";
inline constexpr auto kBackupChecksumEntry = "checksum.txt";
inline constexpr auto kBackupFilesPrefix = "files/";
inline constexpr auto kKvRowPrefix = "sync_kv_";

// The document text and the counts; reads the database only. files maps the attachment id in
// decimal to the bytes of its file.
QCoro::Task<std::pair<QString, QMap<QString, qint64>>> buildBackup(
    BackupAccountInfo account, QString appVersion, QMap<QString, QByteArray> files, AppDatabase &db);

// The archive: backup.json, checksum.txt, then the files in ascending order of their id text.
QByteArray packBackupZip(const QString &document, const QMap<QString, QByteArray> &files);
// The same archive written to target, each file entry read from its path (attachment id in decimal
// to path) while the archive is written. Throws AppError when it cannot be written.
void packBackupZipFile(const QString &target, const QString &document, const QMap<QString, QString> &filePaths);

// The bundle of an archive, or BackupFormatException with the first check that fails. A
// "formatVersion" that is present but not a number fails with a plain AppError. Holds every file
// in memory: for archives of any size the service reads through BackupReader instead.
BackupBundle parseBackup(const QByteArray &bytes, const BackupReadLimits &limits = {});

// The header of a document text; BackupFormatException when the text is not a JSON object.
BackupManifest manifestFromBackupJson(const QString &document);

// The companions of the three record kinds only the backup carries, or nothing for an unusable
// item. An "id", "taskId" or "remoteId" that is present but not a number throws AppError.
std::optional<TaskLogsCompanion> decodeTaskLogCompanion(const Json &item);
std::optional<CabinetTagsCompanion> decodeCabinetTagCompanion(const Json &item);
std::optional<DeletedRecordsCompanion> decodeDeletedRecordCompanion(const Json &item);

// Helpers the service shares with the codec.
namespace backupjson {
const Json *member(const Json &object, const char *key);
// A number truncated to an integer; nothing for anything else and for a number beyond qint64.
std::optional<qint64> numberOf(const Json *value);
// A number, nothing when absent or null, AppError when present of another type.
std::optional<qint64> requiredNumber(const Json &object, const char *key);
// A text as it is, a number in decimal, a boolean as true or false, other values as compact JSON;
// nothing for absent or null.
std::optional<QString> textOf(const Json *value);
} // namespace backupjson
