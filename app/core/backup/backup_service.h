// Export, preview and import of backups over the one database: BackupService gathers the whole
// local data into a backup file, compares a backup with the local data table by table, and applies
// one by a chosen strategy. It keeps no state between calls.
#pragma once

#include "core/backup/backup_codec.h"
#include "core/backup/backup_import.h"
#include "core/backup/backup_preview.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
struct RestoredFiles;

namespace plugins {
class FileSelector;
class PackageInfoSource;
class PreferencesStore;
} // namespace plugins

inline constexpr auto kBackupLastExportAtKey = "backup.lastExportAt.v1";
inline constexpr auto kBackupLastImportAtKey = "backup.lastImportAt.v1";

struct ExportOutcome
{
    QByteArray bytes; // the finished archive
    QString fileName; // the name the save dialog offers
};

class BackupService
{
public:
    // Where the service takes what lies outside the database; each source is asked at the moment
    // it is needed.
    struct Sources
    {
        // The account signed in now.
        std::function<BackupAccountInfo()> accountInfo;
        // The attachments folder, or nothing when it cannot be had.
        std::function<QCoro::Task<std::optional<QString>>()> attachmentsDir;
        // The program's version, "+" and its build number.
        std::function<QCoro::Task<QString>()> appVersion;
        // The bytes free on the disk of a folder, nothing when unknown. Unset: the disk's own.
        std::function<std::optional<qint64>(const QString &folder)> freeBytes;
    };

    BackupService(AppDatabase &db, plugins::PreferencesStore &prefs, Sources sources, BackupReadLimits limits = {});

    // The whole local data and every readable attachment file as one archive, with the suggested
    // name; notes the time under "backup.lastExportAt.v1" before anyone is asked where to save.
    QCoro::Task<ExportOutcome> exportAll();
    // The same backup written straight to a file, whatever the attachments weigh: their files are
    // read while the archive is written, never held. Notes the time once the file is whole.
    QCoro::Task<> exportToFile(QString target);
    // The export action's whole work: notes the time, asks where to save (offering the suggested name
    // and the backup file type) and writes the backup there straight from the tables and the files.
    // The path once the file is whole, nothing when the user cancels; a failure throws.
    QCoro::Task<std::optional<QString>> exportThroughDialog(plugins::FileSelector &selector);
    // What the backup holds against the local data; writes nothing. Throws what parsing throws.
    // Every file entry is inflated once to be counted, never held.
    QCoro::Task<ImportPreview> analyze(QByteArray bytes);
    // The same for a backup file on disk, which is read as needed and never loaded whole.
    QCoro::Task<ImportPreview> analyzeFile(QString path);
    // Writes the backup into the local data: its files first, under fresh names of the attachment
    // store and only for the rows the strategy writes, then every table in one transaction; after
    // the commit the time goes under "backup.lastImportAt.v1".
    // File entries are inflated straight into a staging folder beside the attachments, counted
    // against the archive's budget, after the disk was found to have room for what they declare
    // (AppError naming both sizes when not). The rows are written with the files' final paths and
    // the files moved there only after the commit: a refused, rolled-back or killed import leaves
    // none of them in the attachments folder.
    QCoro::Task<ImportResult> apply(QByteArray bytes, ImportStrategy strategy);
    QCoro::Task<ImportResult> applyFile(QString path, ImportStrategy strategy);

private:
    // Where a backup is read from: its bytes, or the path of its file when path is not empty.
    struct Source
    {
        QByteArray bytes;
        QString path;
    };
    QCoro::Task<std::shared_ptr<BackupReader>> _open(Source source);
    QCoro::Task<ImportPreview> _analyze(Source source);
    QCoro::Task<ImportResult> _apply(Source source, ImportStrategy strategy);
    QCoro::Task<QMap<QString, QString>> _userKv();
    QCoro::Task<std::shared_ptr<RestoredFiles>> _restoreAttachmentFiles(
        std::shared_ptr<BackupReader> reader, QSet<qint64> ids);

    AppDatabase &_db;
    plugins::PreferencesStore &_prefs;
    Sources _sources;
    BackupReadLimits _limits;
};

// The application's version and build number as the package reports them, "1.5.1+22" when it
// cannot say.
QCoro::Task<QString> defaultBackupAppVersion(plugins::PackageInfoSource *source);

// The folder "attachments" under the documents directory, created when missing, or nothing.
QCoro::Task<std::optional<QString>> resolveBackupAttachmentsDir();

// What imports that did not end left in the attachments folder's staging area: files a committed
// row points to are moved into place, the rest removed. Run at start, before any import can begin;
// a failure is only logged.
QCoro::Task<> cleanUpImportStaging(AppDatabase &db);

// "1023 B", "1.0 KB", "1.5 MB", "2.0 GB".
QString backupBytesText(qint64 bytes);

// The notice the backup section shows when an export ends.
struct BackupExportNotice
{
    enum class Kind { cancelled, saved, failed };
    Kind kind = Kind::failed;
    QString text; // "已取消导出", "已导出：" and the path, or "导出失败：" and the brief error text
};

// The export action's work: the backup written to where the save dialog says (exportThroughDialog),
// and how it ended. Never throws; the section keeps its busy mark and shows the notice as a toast.
QCoro::Task<BackupExportNotice> exportAndSaveBackup(BackupService &service, plugins::FileSelector &selector);

// Asks where to save (offering the suggested name and the backup file type), then writes the bytes
// there atomically. Returns the path once every byte is on disk, nothing when the user cancels;
// a failed write throws AppError.
QCoro::Task<std::optional<QString>> saveBackupBytes(
    plugins::FileSelector &selector, QByteArray bytes, QString suggestedName);
