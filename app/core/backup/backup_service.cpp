/*
 * Builds a backup archive from the database tables and the attachment files, and writes it where
 * the user chooses. exportAndSaveBackup calls exportThroughDialog, which asks for a path and
 * passes it to exportToFile; the result comes back as a notice, a failure included. exportAll
 * builds the same document but holds the files and the archive in memory, and saveBackupBytes
 * writes bytes of that sort to a chosen path. Disk checks, zip work and the saving of bytes run
 * through offThread, while table reads go through the database. The service keeps references to
 * the database and the preferences, so both must outlive it and its running tasks.
 */
#include "core/backup/backup_service.h"

#include "core/backup/backup_threads.h"
#include "core/db/app_database.h"
#include "core/files/owned_folders.h"
#include "core/files/platform_fs_native.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/plugins/file_selector.h"
#include "platform/plugins/package_info.h"
#include "platform/plugins/preferences_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

BackupService::BackupService(
    AppDatabase &db, plugins::PreferencesStore &prefs, Sources sources, BackupReadLimits limits)
    : _db(db)
    , _prefs(prefs)
    , _sources(std::move(sources))
    , _limits(limits)
{
}

// The path decides the kind of reader: a source with a path is opened from disk and its bytes are
// ignored, while an empty path means the bytes are the archive. Errors thrown while opening
// surface at the co_await.
QCoro::Task<std::shared_ptr<BackupReader>> BackupService::_open(Source source)
{
    // Copied to a local so that the worker's lambda captures the limits and the source by value
    // and never reaches through this from another thread.
    const BackupReadLimits limits = _limits;
    auto opening = backupdetail::offThread([source, limits] {
        return std::shared_ptr<BackupReader>(source.path.isEmpty() ? BackupReader::open(source.bytes, limits)
                                                                   : BackupReader::openFile(source.path, limits));
    });
    co_return co_await opening;
}

QCoro::Task<QMap<QString, QString>> BackupService::_userKv()
{
    auto read = _db.run([](sql::Connection &c) {
        QMap<QString, QString> kv;
        for (const AppSetting &s : appSettingsTable.select(c)) {
            // Only rows whose key starts with the prefix are taken, and the prefix stays on the
            // key in the result. Other rows of app_settings are skipped.
            if (s.key.startsWith(QLatin1String(kKvRowPrefix)))
                kv.insert(s.key, s.value);
        }
        return kv;
    });
    co_return co_await read;
}

QCoro::Task<ExportOutcome> BackupService::exportAll()
{
    auto readRows = _db.run([](sql::Connection &c) { return attachmentsTable.select(c); });
    const QList<Attachment> rows = co_await readRows;

    // A missing, unreadable or empty file is left out; the backup is made with the rest.
    QMap<QString, QByteArray> files;
    for (const Attachment &a : rows) {
        if (a.path.isEmpty())
            continue;
        // Files are read one after another, and those kept stay in memory until the archive is
        // packed, so the memory needed grows with their total size. exportToFile avoids this by
        // passing paths.
        auto readFile = readAttachmentBytes(a.path);
        const std::optional<QByteArray> bytes = co_await readFile;
        // The row id in decimal is the file's key, and ids are unique, so no entry replaces
        // another. QMap sorts these keys as text: "10" comes before "2".
        if (bytes && !bytes->isEmpty())
            files.insert(QString::number(a.id), *bytes);
    }

    const BackupAccountInfo account = _sources.accountInfo ? _sources.accountInfo() : BackupAccountInfo {};
    QString version = QStringLiteral("1.5.1+22");
    // The literal above stands when no version source is set. An exception from a source that is
    // set ends the export.
    if (_sources.appVersion) {
        auto versionTask = _sources.appVersion();
        version = co_await versionTask;
    }
    auto built = buildBackup(account, version, files, _db);
    const std::pair<QString, QMap<QString, qint64>> document = co_await built;
    const QString text = document.first;
    auto packing = backupdetail::offThread([text, files] { return packBackupZip(text, files); });
    ExportOutcome outcome;
    outcome.bytes = co_await packing;

    // One reading of the clock serves both the stored time and the file name, so the two agree.
    const QDateTime now = async::Clock::current().now();
    auto stamp = _prefs.setInt(QLatin1String(kBackupLastExportAtKey), now.toMSecsSinceEpoch());
    // A false result is turned into an exception, so the caller gets no bytes when the time could
    // not be stored, even though the archive is already packed.
    if (!co_await stamp)
        throw AppError(_prefs.lastError().isEmpty() ? QStringLiteral("无法记录导出时间") : _prefs.lastError());
    outcome.fileName = suggestedBackupFileName(now);
    co_return outcome;
}

QCoro::Task<> BackupService::exportToFile(QString target)
{
    auto readRows = _db.run([](sql::Connection &c) { return attachmentsTable.select(c); });
    const QList<Attachment> rows = co_await readRows;
    // The files the archive will read: regular, readable and not empty, as exportAll keeps them.
    auto choosing = backupdetail::offThread([rows] {
        // Row id to absolute path. Checking the files touches the disk once per row, which is why
        // it happens on the worker. The same map later feeds both the document and the archive, so
        // both name the same set of files.
        QMap<QString, QString> paths;
        for (const Attachment &a : rows) {
            const QFileInfo info(a.path);
            if (!a.path.isEmpty() && info.isFile() && info.isReadable() && info.size() > 0)
                paths.insert(QString::number(a.id), info.absoluteFilePath());
        }
        return paths;
    });
    const QMap<QString, QString> paths = co_await choosing;
    QMap<QString, QByteArray> counted; // the document only counts the file entries
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        counted.insert(it.key(), QByteArray());

    const BackupAccountInfo account = _sources.accountInfo ? _sources.accountInfo() : BackupAccountInfo {};
    QString version = QStringLiteral("1.5.1+22");
    if (_sources.appVersion) {
        auto versionTask = _sources.appVersion();
        version = co_await versionTask;
    }
    auto built = buildBackup(account, version, counted, _db);
    const QString text = (co_await built).first;
    // Everything the worker needs is captured by value. If packing throws, offThread rethrows it
    // at the co_await below and the export time is not written.
    auto packing = backupdetail::offThread([target, text, paths] {
        packBackupZipFile(target, text, paths);
        // offThread stores the result in a std::optional, which cannot hold void, so the lambda
        // has to return some value.
        return true;
    });
    co_await packing;

    auto stamp = _prefs.setInt(QLatin1String(kBackupLastExportAtKey), async::Clock::current().nowMs());
    if (!co_await stamp)
        throw AppError(_prefs.lastError().isEmpty() ? QStringLiteral("无法记录导出时间") : _prefs.lastError());
}

QCoro::Task<std::optional<QString>> BackupService::exportThroughDialog(plugins::FileSelector &selector)
{
    // Noted before anyone is asked where to save, so that a cancelled save notes the attempt too.
    const QDateTime now = async::Clock::current().now();
    // After a successful save exportToFile stores the time again, so the value left behind is that
    // of the finished file. After a cancel or a failed write this earlier one remains.
    auto stamp = _prefs.setInt(QLatin1String(kBackupLastExportAtKey), now.toMSecsSinceEpoch());
    if (!co_await stamp)
        throw AppError(_prefs.lastError().isEmpty() ? QStringLiteral("无法记录导出时间") : _prefs.lastError());
    plugins::SavePanelOptions options;
    options.suggestedName = suggestedBackupFileName(now);
    options.acceptedTypes = {plugins::FileTypeGroup {
        QStringLiteral("Tolvane 备份"), {QStringLiteral("tvbak")}, {QStringLiteral("application/zip")}}};
    auto asking = selector.getSaveLocation(options);
    const std::optional<QString> chosen = co_await asking;
    // Both no answer and an empty path count as a cancel, and nothing is written to disk.
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    const QString path = *chosen;
    auto writing = exportToFile(path);
    co_await writing;
    co_return path;
}

// Joins version and build number with a plus: "1.5.1" and "22" give "1.5.1+22". A null source or
// an exception derived from std::exception gives the fallback; anything else thrown passes
// through.
QCoro::Task<QString> defaultBackupAppVersion(plugins::PackageInfoSource *source)
{
    const QString fallback = QStringLiteral("1.5.1+22");
    if (!source)
        co_return fallback;
    try {
        auto asking = source->packageInfo();
        const plugins::PackageInfo info = co_await asking;
        co_return info.version + QLatin1Char('+') + info.buildNumber;
    } catch (const std::exception &) {
        co_return fallback;
    }
}

// Contains no co_await, so it finishes without waiting. It is a task because its signature is that
// of the attachmentsDir source.
QCoro::Task<std::optional<QString>> resolveBackupAttachmentsDir()
{
    const QString dir = ownedfs::attachmentsDir();
    if (dir.isEmpty() || !QDir(dir).exists())
        co_return std::nullopt;
    co_return dir;
}

namespace {
// Empty on success, the reason otherwise. Nothing replaces the target until every byte is written.
QString writeWhole(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and commit renames it over the target. On an early
    // return the destructor drops the temporary file and the old target stays as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    if (f.write(bytes) != bytes.size()) {
        // The reason is copied first because cancelWriting sets an error text of its own, which
        // would hide the real cause.
        const QString reason = f.errorString();
        f.cancelWriting();
        return reason;
    }
    if (!f.commit())
        return f.errorString();
    return {};
}
} // namespace

QCoro::Task<std::optional<QString>> saveBackupBytes(
    plugins::FileSelector &selector, QByteArray bytes, QString suggestedName)
{
    plugins::SavePanelOptions options;
    options.suggestedName = suggestedName;
    options.acceptedTypes = {plugins::FileTypeGroup {
        QStringLiteral("Tolvane 备份"), {QStringLiteral("tvbak")}, {QStringLiteral("application/zip")}}};
    auto asking = selector.getSaveLocation(options);
    const std::optional<QString> chosen = co_await asking;
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    // Always written, even over a file of the same size: only bytes that reached the disk count.
    const QString path = *chosen;
    // The lambda owns its copies of the path and the bytes; QByteArray shares its data, so copying
    // it does not duplicate the archive. The error returns as text and becomes an AppError on the
    // awaiting side.
    auto writing = backupdetail::offThread([path, bytes] { return writeWhole(path, bytes); });
    const QString error = co_await writing;
    if (!error.isEmpty())
        throw AppError(QStringLiteral("无法保存文件：%1").arg(error));
    co_return path;
}

// Both references are used after suspension, so the service and the selector must live until the
// task ends.
QCoro::Task<BackupExportNotice> exportAndSaveBackup(BackupService &service, plugins::FileSelector &selector)
{
    BackupExportNotice notice;
    std::exception_ptr failure;
    try {
        auto exporting = service.exportThroughDialog(selector);
        const std::optional<QString> path = co_await exporting;
        if (!path) {
            notice.kind = BackupExportNotice::Kind::cancelled;
            notice.text = QStringLiteral("已取消导出");
        } else {
            notice.kind = BackupExportNotice::Kind::saved;
            notice.text = QStringLiteral("已导出：") + *path;
        }
    } catch (...) {
        // Catches every exception type, and keeps it as a pointer because errorMessage below takes
        // one.
        failure = std::current_exception();
    }
    if (failure) {
        notice.kind = BackupExportNotice::Kind::failed;
        notice.text = QStringLiteral("导出失败：") + briefErrorText(errorMessage(failure));
    }
    co_return notice;
}
