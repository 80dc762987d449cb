// Peak resident memory of backups far larger than memory should ever hold, each piece of work run in
// a child process of its own (this program started again with --child) and measured by wait4:
//  - BM_ClaimedBomb: a 4.4 MB archive whose entries say they inflate to 4.25 GiB, previewed;
//  - BM_LyingBomb: the same entries claiming a KiB each, previewed (refused where one inflates past
//    what it claims);
//  - BM_Export2000Files / BM_Import2000Files: 2,000 attachment files of 1 MiB exported straight to a
//    file, then previewed and imported into another database.
//  - BM_ImportLargeStoredEntry: one stored attachment of 2 GiB in a sparse file, previewed and
//    imported from the file as the import page does, beside BM_CopyLargeStoredEntryFloor, a plain
//    copy of the same file in 64 KiB chunks (the floor); both report the child's VmHWM.
// The goal is a peak well under 512 MiB in every case (counter peak_MiB); the bombs are refused;
// the large entry is imported within a few MiB of the floor.
#include "core/backup/backup_service.h"
#include "core/db/app_database.h"
#include "core/files/owned_folders.h"

#include "platform/paths/standard_paths.h"
#include "platform/plugins/testing/memory_preferences_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "support/zero_bomb.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <memory>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

// Waits for a task on the event loop and hands on its exception (the shared helper would wait for
// ever on a task that throws).
template<class T> T wait(QCoro::Task<T> task)
{
    using Slot = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Slot> out;
    std::exception_ptr error;
    bool done = false;
    auto runner = [](QCoro::Task<T> t, std::optional<Slot> *o, std::exception_ptr *e, bool *d) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(t);
            else
                o->emplace(co_await std::move(t));
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    };
    auto r = runner(std::move(task), &out, &error, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out);
}

constexpr int kFiles = 2000;
constexpr qint64 kFileBytes = qint64(1) << 20;
QString programPath;

// ---- a bomb written by hand: one deflated stream of zeros, stored again for every entry ----------

void writeZeroBomb(const QString &path, int count, qint64 each, std::optional<quint32> declared)
{
    testsupport::writeZeroBombFile(path, R"({"formatVersion":1,"data":{}})", count, each, declared);
}

// ---- the child: one piece of work on a database of its own ---------------------------------------

std::unique_ptr<BackupService> serviceOn(AppDatabase &db, plugins::PreferencesStore &prefs)
{
    BackupService::Sources sources;
    sources.accountInfo = [] { return BackupAccountInfo {QStringLiteral("张三"), 7, false}; };
    sources.appVersion = [] { return defaultBackupAppVersion(nullptr); };
    sources.attachmentsDir = [] { return resolveBackupAttachmentsDir(); };
    return std::make_unique<BackupService>(db, prefs, sources);
}

constexpr qint64 kStoredBytes = qint64(2) << 30;

// The child's own peak resident memory, kept in root for the parent.
void notePeak(const QString &root)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            QFile out(QDir(root).filePath(QStringLiteral("vmhwm")));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(line.mid(6).trimmed());
        }
    }
}

int runChildWork(const QString &mode, const QString &root, const QString &archive);

// Exit code 0 when the work ended as expected.
int runChild(const QString &mode, const QString &root, const QString &archive)
{
    const int code = runChildWork(mode, root, archive);
    notePeak(root);
    return code;
}

int runChildWork(const QString &mode, const QString &root, const QString &archive)
{
    paths::setOverrideRoot(root);
    if (mode == QLatin1String("floor")) {
        // The same bytes from the archive into a file of the attachments folder, nothing more.
        QFile in(archive);
        QFile out(ownedfs::attachmentsDir() + QStringLiteral("/floor.bin"));
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return 7;
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        for (qint64 n; (n = in.read(chunk.data(), chunk.size())) > 0;)
            out.write(chunk.constData(), n);
        out.close();
        QFile::remove(out.fileName());
        return 0;
    }
    plugins::MemoryPreferencesStore prefs;
    const QString dbName
        = mode == QLatin1String("export") ? QStringLiteral("src.sqlite3") : QStringLiteral("dst.sqlite3");
    AppDatabase db(openAppDatabaseConnectionAt(QDir(root).filePath(dbName)));
    const std::unique_ptr<BackupService> service = serviceOn(db, prefs);
    try {
        if (mode == QLatin1String("refused")) {
            try {
                wait(service->analyzeFile(archive));
            } catch (const BackupFormatException &e) {
                // Too large by what the headers say, or damaged where an entry inflates past them.
                return e.message() == backupmsg::tooLarge || e.message() == backupmsg::dataUnreadable ? 0 : 2;
            }
            return 3;
        }
        if (mode == QLatin1String("export")) {
            wait(service->exportToFile(archive));
            return 0;
        }
        if (mode == QLatin1String("stored")) {
            const ImportPreview preview = wait(service->analyzeFile(archive));
            if (preview.fileCount != 1 || preview.fileBytes != kStoredBytes)
                return 8;
            const ImportResult result = wait(service->applyFile(archive, ImportStrategy::overwrite));
            if (result.filesRestored != 1)
                return 9;
            // The restored file is not kept: the next round writes it again.
            const QList<Attachment> rows = wait(db.run([](sql::Connection &c) { return attachmentsTable.select(c); }));
            for (const Attachment &a : rows)
                QFile::remove(a.path);
            return 0;
        }
        const ImportPreview preview = wait(service->analyzeFile(archive));
        if (preview.fileCount != kFiles || preview.fileBytes != kFiles * kFileBytes)
            return 4;
        const ImportResult result = wait(service->applyFile(archive, ImportStrategy::overwrite));
        return result.filesRestored == kFiles ? 0 : 5;
    } catch (const std::exception &e) {
        qWarning() << "[bench] child failed:" << e.what();
        return 6;
    }
}

// ---- the parent ------------------------------------------------------------------------------------

struct ChildResult
{
    int code = -1;
    double peakMiB = 0;
    double vmHwmMiB = 0; // as the child read it in /proc
};

ChildResult runInChild(const QString &mode, const QString &root, const QString &archive)
{
    const QByteArray program = QFile::encodeName(programPath);
    const QByteArray m = mode.toUtf8(), r = QFile::encodeName(root), a = QFile::encodeName(archive);
    char *argv[]
        = {const_cast<char *>(program.constData()), const_cast<char *>("--child"), const_cast<char *>(m.constData()),
            const_cast<char *>(r.constData()), const_cast<char *>(a.constData()), nullptr};
    pid_t pid = 0;
    ChildResult out;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0)
        return out;
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.peakMiB = double(usage.ru_maxrss) / 1024.0;
    QFile hwm(QDir(root).filePath(QStringLiteral("vmhwm")));
    if (hwm.open(QIODevice::ReadOnly))
        out.vmHwmMiB = hwm.readAll().split(' ').value(0).toDouble() / 1024.0;
    return out;
}

void report(benchmark::State &state, const ChildResult &r, double worst)
{
    state.counters["peak_MiB"] = worst;
    if (r.code != 0)
        state.SkipWithError(QStringLiteral("the child ended with %1").arg(r.code).toUtf8().constData());
}

void BM_ClaimedBomb(benchmark::State &state)
{
    QTemporaryDir root;
    const QString archive = root.filePath(QStringLiteral("claimed.tvbak"));
    writeZeroBomb(archive, 17, qint64(256) << 20, std::nullopt); // 4.25 GiB from about 4.4 MB
    state.counters["archive_MB"] = double(QFile(archive).size()) / (1024 * 1024);
    ChildResult r;
    double worst = 0;
    for (auto _ : state) {
        r = runInChild(QStringLiteral("refused"), root.path(), archive);
        worst = std::max(worst, r.peakMiB);
    }
    report(state, r, worst);
}
BENCHMARK(BM_ClaimedBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LyingBomb(benchmark::State &state)
{
    QTemporaryDir root;
    const QString archive = root.filePath(QStringLiteral("lying.tvbak"));
    writeZeroBomb(archive, 17, qint64(256) << 20, 1024); // 4.25 GiB, claiming 17 KiB
    ChildResult r;
    double worst = 0;
    for (auto _ : state) {
        r = runInChild(QStringLiteral("refused"), root.path(), archive);
        worst = std::max(worst, r.peakMiB);
    }
    report(state, r, worst);
}
BENCHMARK(BM_LyingBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 2,000 files of 1 MiB (half random as in photos and PDFs, half text) under a database of their own.
struct LargeOffice
{
    QTemporaryDir root;
    QString archive;

    LargeOffice()
    {
        paths::setOverrideRoot(root.path());
        archive = root.filePath(QStringLiteral("office.tvbak"));
        AppDatabase db(openAppDatabaseConnectionAt(root.filePath(QStringLiteral("src.sqlite3"))));
        QStringList paths;
        QByteArray bytes(qsizetype(kFileBytes), Qt::Uninitialized);
        const QByteArray text = QStringLiteral("关于年度工作安排的通知，请各科室按时报送。\n").toUtf8();
        for (int i = 0; i < kFiles; ++i) {
            QRandomGenerator rng(quint32(i + 1));
            rng.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 8);
            for (qsizetype k = bytes.size() / 2; k < bytes.size(); ++k)
                bytes[k] = text[k % text.size()];
            const QString path = ownedfs::attachmentsDir() + QStringLiteral("/a%1.pdf").arg(1700000000000 + i);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            paths << path;
        }
        wait(db.transaction([paths](sql::Connection &c) {
            for (int i = 0; i < paths.size(); ++i) {
                AttachmentsCompanion row = AttachmentsCompanion::insert(QStringLiteral("材料%1.pdf").arg(i), paths[i]);
                row.folderId = std::optional<QString>(QStringLiteral("cabinet-root"));
                attachmentsTable.insert(c, row);
            }
            return 0;
        }));
    }
};

LargeOffice &office()
{
    static LargeOffice o;
    return o;
}

void BM_Export2000Files(benchmark::State &state)
{
    LargeOffice &o = office();
    ChildResult r;
    double worst = 0;
    for (auto _ : state) {
        r = runInChild(QStringLiteral("export"), o.root.path(), o.archive);
        worst = std::max(worst, r.peakMiB);
    }
    state.counters["archive_MB"] = double(QFile(o.archive).size()) / (1024 * 1024);
    report(state, r, worst);
}
BENCHMARK(BM_Export2000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Import2000Files(benchmark::State &state)
{
    LargeOffice &o = office();
    if (!QFile::exists(o.archive))
        runInChild(QStringLiteral("export"), o.root.path(), o.archive);
    ChildResult r;
    double worst = 0;
    for (auto _ : state) {
        r = runInChild(QStringLiteral("import"), o.root.path(), o.archive);
        worst = std::max(worst, r.peakMiB);
    }
    report(state, r, worst);
}
BENCHMARK(BM_Import2000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One stored attachment of 2 GiB that the archive file holds as a hole.
struct LargeStoredEntry
{
    QTemporaryDir root;
    QString archive;

    LargeStoredEntry()
    {
        archive = root.filePath(QStringLiteral("stored.tvbak"));
        testsupport::writeSparseStoredBackupFile(archive,
            R"({"formatVersion":1,"data":{"attachments":[{"id":1,"name":"扫描件.bin","updatedAt":"2026-01-01T00:00:00.000"}]}})",
            kStoredBytes);
    }
};

void runStored(benchmark::State &state, const QString &mode)
{
    static LargeStoredEntry large;
    ChildResult r;
    double worst = 0, worstHwm = 0;
    for (auto _ : state) {
        r = runInChild(mode, large.root.path(), large.archive);
        worst = std::max(worst, r.peakMiB);
        worstHwm = std::max(worstHwm, r.vmHwmMiB);
    }
    state.counters["entry_MiB"] = double(kStoredBytes) / (1024 * 1024);
    state.counters["VmHWM_MiB"] = worstHwm;
    report(state, r, worst);
}

void BM_CopyLargeStoredEntryFloor(benchmark::State &state)
{
    runStored(state, QStringLiteral("floor"));
}
BENCHMARK(BM_CopyLargeStoredEntryFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ImportLargeStoredEntry(benchmark::State &state)
{
    runStored(state, QStringLiteral("stored"));
}
BENCHMARK(BM_ImportLargeStoredEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromUtf8(argv[2]), QFile::decodeName(argv[3]), QFile::decodeName(argv[4]));
    }
    programPath = QFileInfo(QFile::decodeName(argv[0])).absoluteFilePath();
    return benchsupport::run(argc, argv);
}
