// The backup export of 1,000 attachment files of 100 KB each, next to `zip -r` of the same folder:
//  - BM_ExportAll: read the rows and the files, build the document, deflate the archive in memory and
//    write it to disk (what the export and the save do together);
//  - BM_ZipR: the zip program on the same files, written to disk; skipped when it is not installed.
// The goal is an export within 1.5 times the zip program's time.
#include "core/backup/backup_service.h"
#include "core/db/app_database.h"
#include "core/files/owned_folders.h"

#include "platform/paths/standard_paths.h"
#include "platform/plugins/testing/memory_preferences_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using benchsupport::wait;

constexpr int kFiles = 1000;
constexpr int kFileBytes = 100 * 1024;

// Attachment-like content: half of each file is random (as in photos and PDFs, which hold already
// compressed data), half is text that deflates well.
QByteArray fileContent(int n)
{
    QRandomGenerator rng(quint32(n + 1));
    QByteArray bytes(kFileBytes, Qt::Uninitialized);
    const int half = kFileBytes / 2;
    for (int i = 0; i < half; i += 4) {
        const quint32 v = rng.generate();
        memcpy(bytes.data() + i, &v, 4);
    }
    const QByteArray text = QStringLiteral("第%1份材料：关于年度工作安排的通知，请各科室按时报送。\n").arg(n).toUtf8();
    for (int i = half; i < kFileBytes; ++i)
        bytes[i] = text[i % text.size()];
    return bytes;
}

struct Fixture
{
    QTemporaryDir root;
    std::unique_ptr<AppDatabase> db;
    plugins::MemoryPreferencesStore prefs;
    std::unique_ptr<BackupService> service;
    QString attachments;

    Fixture()
    {
        paths::setOverrideRoot(root.path());
        attachments = ownedfs::attachmentsDir();
        db = std::make_unique<AppDatabase>(openAppDatabaseConnectionAt(root.filePath(QStringLiteral("b.sqlite3"))));
        QStringList paths;
        for (int i = 0; i < kFiles; ++i) {
            const QString path = attachments + QStringLiteral("/a%1.pdf").arg(1700000000000 + i);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(fileContent(i));
            paths << path;
        }
        wait(db->transaction([paths](sql::Connection &c) {
            for (int i = 0; i < paths.size(); ++i) {
                AttachmentsCompanion row = AttachmentsCompanion::insert(QStringLiteral("材料%1.pdf").arg(i), paths[i]);
                row.folderId = std::optional<QString>(QStringLiteral("cabinet-root"));
                attachmentsTable.insert(c, row);
            }
            return 0;
        }));
        BackupService::Sources sources;
        sources.accountInfo = [] { return BackupAccountInfo {QStringLiteral("张三"), 7, false}; };
        sources.appVersion = [] { return defaultBackupAppVersion(nullptr); };
        service = std::make_unique<BackupService>(*db, prefs, sources);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_ExportAll(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString out = f.root.filePath(QStringLiteral("export.tvbak"));
    qint64 size = 0;
    for (auto _ : state) {
        const ExportOutcome outcome = wait(f.service->exportAll());
        QFile file(out);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(outcome.bytes);
        file.close();
        size = outcome.bytes.size();
    }
    state.counters["archive_MB"] = double(size) / (1024 * 1024);
    state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileBytes);
}
BENCHMARK(BM_ExportAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZipR(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zip.isEmpty()) {
        state.SkipWithError("the zip program is not installed");
        return;
    }
    const QString out = f.root.filePath(QStringLiteral("zip-r.zip"));
    for (auto _ : state) {
        QFile::remove(out);
        QProcess p;
        p.setWorkingDirectory(f.attachments);
        p.start(zip, {QStringLiteral("-r"), QStringLiteral("-q"), out, QStringLiteral(".")});
        p.waitForFinished(-1);
    }
    state.counters["archive_MB"] = double(QFile(out).size()) / (1024 * 1024);
    state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileBytes);
}
BENCHMARK(BM_ZipR)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::run(argc, argv);
}
