// The backup section and the import page over a real backup written by the backup service: the
// stages, the file errors, the preview with its warning, the typed word of the overwrite, applying
// (no leaving meanwhile) and the result, and the page in the desktop dialog.
#include "settings_fixture.h"

#include "core/backup/backup_service.h"
#include "core/db/app_database.h"
#include "pages/settings/backup_import_page.h"
#include "providers/backup_providers.h"

#include "support/child_rss.h"
#include "support/zero_bomb.h"

#include <QFile>
#include <QVBoxLayout>

using namespace settingstest;
using testsupport::waitUntil;

namespace {

// The sizes sit on both sides of the unit boundaries. A value stays in its unit until it reaches
// 1024 of it, so 1023 is still "1023 B" while 1024 is "1.0 KB". The unit is chosen before
// rounding: 1048575 is one byte short of a megabyte and so reads "1024.0 KB", not "1.0 MB".
TEST(BackupTexts, SizesAndTimes)
{
    struct Case
    {
        qint64 bytes;
        const char *text;
    } cases[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
        {31457280, "30.0 MB"}};
    for (const Case &c : cases)
        EXPECT_EQ(backupSizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    // A time that cannot be parsed comes back as it was, empty text included; only a readable one
    // is cut to the minute.
    EXPECT_EQ(backupTimeText(QString()), QString());
    EXPECT_EQ(backupTimeText(QStringLiteral("上周")), QStringLiteral("上周"));
    EXPECT_EQ(backupTimeText(QStringLiteral("2026-03-10T09:05:00.000")), QStringLiteral("2026-03-10 09:05"));
}

// Finds widgets by object name and reads cards and rows through their accessible names, so the
// tests depend on those names and not on the layout.
struct BackupImportTest : SettingsFixture
{
    // Searches from the app down, so it finds the page whether it was pushed or sits in the
    // dialog. It is null while no import page is open.
    BackupImportPage *page() const { return app->findChild<BackupImportPage *>(); }
    // The file is flushed and closed when f goes out of scope, before the caller can hand the path
    // to the picker. The open is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = testsupport::testDir() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Takes a snapshot of the data at the moment of the call; changes made to the database
    // afterwards do not reach these bytes.
    QByteArray exportBackup()
    {
        return testsupport::await(container().read(backupServiceProvider)->exportAll()).bytes;
    }
    void openPage()
    {
        async::spawn(nav()->push(new BackupImportPage), QStringLiteral("[test]"));
        ASSERT_TRUE(waitFor(QStringLiteral("bk-pick")));
    }
    QString errorText() const
    {
        QWidget *card = find(QStringLiteral("bk-error"));
        return card ? card->accessibleName() : QStringLiteral("<none>");
    }
    // Rows are named after their card and label, for example "bk-preview-row-来源账号".
    QString rowText(const QString &card, const QString &label) const
    {
        QWidget *row = find(card + QStringLiteral("-row-") + label);
        return row ? row->accessibleName() : QStringLiteral("<none>");
    }
};

TEST_F(BackupImportTest, TheOverwriteIsArmedOnlyByTheTrimmedWordAndKeepsItAcrossStrategies)
{
    openSettings();
    addTask(QStringLiteral("写材料"), QStringLiteral("公文"), clock.now().addDays(1));
    const QString path = writeFile(QStringLiteral("a.tvbak"), exportBackup());
    openPage();
    // The answer has to be queued before the tap, since the tap is what makes the page ask for a
    // file.
    picker->answers.enqueue({path});
    tap(QStringLiteral("bk-pick"));
    ASSERT_TRUE(waitFor(QStringLiteral("bk-preview")));
    tap(QStringLiteral("bk-strategy-overwrite"));
    ASSERT_TRUE(waitFor(QStringLiteral("bk-overwrite-input")));
    // Outer spaces are ignored, but a partial word or extra text after it does not arm. The last
    // case leaves the valid word in the field, and the strategy switches below rely on that.
    struct Case
    {
        const char *typed;
        bool armed;
    } cases[] = {{"", false}, {"覆", false}, {"覆盖 全部", false}, {" 覆盖 ", true}, {"覆盖", true}};
    for (const Case &c : cases) {
        type(QStringLiteral("bk-overwrite-input"), QString::fromUtf8(c.typed));
        EXPECT_EQ(page()->overwriteArmed(), c.armed) << c.typed;
        EXPECT_EQ(enabled(QStringLiteral("bk-confirm")), c.armed) << c.typed;
    }
    // Merging needs no typed word, so the button is enabled although the field is gone.
    tap(QStringLiteral("bk-strategy-merge"));
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("bk-overwrite-input")); }));
    EXPECT_TRUE(enabled(QStringLiteral("bk-confirm")));
    tap(QStringLiteral("bk-strategy-overwrite"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("bk-overwrite-input")); }));
    EXPECT_TRUE(enabled(QStringLiteral("bk-confirm"))) << "the typed word stayed";
}

// Walks one page through idle, error, preview, applying and result, going back to idle with
// "bk-repick" after each file error.
TEST_F(BackupImportTest, FileErrorsCancelAndAnImportOfAnotherAccountsBackupToTheResult)
{
    openSettings();
    const qint64 id = addTask(QStringLiteral("写材料"), QStringLiteral("公文"), clock.now().addDays(1));
    // The export must come before the deletion and the change of account: the bytes keep alice's
    // task while the database no longer has it, which gives the preview 1 in the backup against 0
    // here.
    const QByteArray backup = exportBackup();
    testsupport::await(db->taskDao().deleteTask(id));
    testsupport::await(auth().logout());
    signIn(QStringLiteral("bob"));
    openPage();
    shot(QStringLiteral("settings-backup-import-idle"));

    // An empty list of paths stands for a cancelled dialog. Nothing new appears on screen to wait
    // for, hence settle().
    picker->answers.enqueue({});
    tap(QStringLiteral("bk-pick"));
    settle();
    EXPECT_EQ(page()->stage(), BackupImportPage::Stage::idle) << "cancelling picks nothing and says nothing";

    picker->answers.enqueue({writeFile(QStringLiteral("empty.tvbak"), {})});
    tap(QStringLiteral("bk-pick"));
    ASSERT_TRUE(waitFor(QStringLiteral("bk-error")));
    EXPECT_EQ(errorText(), QStringLiteral("文件为空或不可读，请重选"));
    tap(QStringLiteral("bk-repick"));
    ASSERT_TRUE(waitFor(QStringLiteral("bk-pick")));

    // This file has content but is no archive, so it passes the empty check and fails in parsing.
    // Only the start of the message is compared, leaving the text after the colon free.
    picker->answers.enqueue({writeFile(QStringLiteral("junk.tvbak"), QByteArray("not a zip at all"))});
    tap(QStringLiteral("bk-pick"));
    ASSERT_TRUE(waitFor(QStringLiteral("bk-error")));
    EXPECT_TRUE(errorText().startsWith(QStringLiteral("备份文件解析失败："))) << errorText().toStdString();
    shot(QStringLiteral("settings-backup-import-error"));
    tap(QStringLiteral("bk-repick"));
    ASSERT_TRUE(waitFor(QStringLiteral("bk-pick")));

    picker->answers.enqueue({writeFile(QStringLiteral("alice.tvbak"), backup)});
    tap(QStringLiteral("bk-pick"));
    ASSERT_TRUE(waitFor(QStringLiteral("bk-preview")));
    // The backup names alice while bob is signed in, so the account warning shows; its schema
    // gives no cause for the other one.
    EXPECT_TRUE(has(QStringLiteral("bk-warn-account")));
    EXPECT_FALSE(has(QStringLiteral("bk-warn-schema")));
    EXPECT_EQ(rowText(QStringLiteral("bk-preview"), QStringLiteral("来源账号")), QStringLiteral("来源账号：alice"));
    EXPECT_EQ(rowText(QStringLiteral("bk-compare"), QStringLiteral("任务")),
        QStringLiteral("任务：备份内 1 条 · 本机 0 条，新增 1 · 更新 0 · 不变 0 · 仅本机 0"))
        << "bob's device holds nothing of alice's";
    EXPECT_TRUE(rowText(QStringLiteral("bk-compare"), QStringLiteral("附件")).contains(QStringLiteral(" · 文件 0 个 · 0 B")));
    shot(QStringLiteral("settings-backup-import-preview"));

    // The click goes straight to the button and the checks follow at once, before waitFor gives
    // the import time to finish; otherwise the applying stage could be missed.
    QWidget *confirm = find(QStringLiteral("bk-confirm"));
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    EXPECT_EQ(page()->stage(), BackupImportPage::Stage::applying);
    EXPECT_FALSE(page()->leave()) << "no leaving while applying";
    EXPECT_TRUE(has(QStringLiteral("bk-applying")));
    ASSERT_TRUE(waitFor(QStringLiteral("bk-result")));
    EXPECT_EQ(rowText(QStringLiteral("bk-result"), QStringLiteral("任务")), QStringLiteral("任务：新增 1 · 更新 0 · 跳过 0"));
    EXPECT_EQ(allTasks().size(), 1);
    shot(QStringLiteral("settings-backup-import-done"));
    // The depth is taken before the tap and compared relatively, so the check is that exactly one
    // page is popped, however deep the settings lie.
    const int depth = nav()->depth();
    tap(QStringLiteral("bk-done"));
    ASSERT_TRUE(waitUntil([&] { return nav()->depth() == depth - 1; }));
}

TEST_F(BackupImportTest, TheDesktopDialogClosesByBackAndTheSectionExports)
{
    openSettings();
    async::spawn(showBackupImportDialog(nav()->currentPage()), QStringLiteral("[test]"));
    ASSERT_TRUE(waitFor(QStringLiteral("bk-pick")));
    EXPECT_TRUE(nav()->hasModal());
    shot(QStringLiteral("settings-backup-import-dialog"));
    // Searched under the import page and not the whole app, so a back button of the page beneath
    // cannot be clicked by mistake.
    auto *back = page()->findChild<QWidget *>(QStringLiteral("topbar-back-btn"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !nav()->hasModal(); }));

    // The section is shown alone in a plain host page; the stretch below keeps it at the top at
    // its natural height.
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    column->addWidget(new BackupSection);
    column->addStretch(1);
    async::spawn(nav()->push(host), QStringLiteral("[test]"));
    ASSERT_TRUE(waitFor(QStringLiteral("backup-export-row")));
    shot(QStringLiteral("settings-backup-section"));
    selector->answers.enqueue({testsupport::testDir() + QStringLiteral("/out.tvbak")});
    tap(QStringLiteral("backup-export-row"));
    // The toast tells that the export has ended, so the file is looked for only after it.
    ASSERT_TRUE(waitUntil([&] {
        return !toasts.messages().isEmpty() && toasts.messages().last().startsWith(QStringLiteral("已导出"));
    })) << toasts.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFile::exists(testsupport::testDir() + QStringLiteral("/out.tvbak")));
}

} // namespace

TEST_F(BackupImportTest, ALargeBackupIsReadFromItsFileAndNeverHeldWhole)
{
    openSettings();
    // One stored attachment of 96 MiB: a page that read the file whole would hold all of it, twice.
    constexpr qint64 kSize = qint64(96) << 20;
    const QString path = testsupport::testDir() + QStringLiteral("/large.tvbak");
    testsupport::writeSparseStoredBackupFile(path, R"({"formatVersion":1,"data":{"attachments":[
        {"id":1,"name":"扫描件.bin","updatedAt":"2026-01-01T00:00:00.000"}]}})", kSize);
    // The page is opened before measuring starts, so the memory for building it is not counted in
    // the growth.
    openPage();
    // An ASSERT inside the lambda leaves only the lambda; the checks after the measurement still
    // run.
    const long grown = testsupport::peakGrowthMiB([&] {
        picker->answers.enqueue({path});
        tap(QStringLiteral("bk-pick"));
        ASSERT_TRUE(waitFor(QStringLiteral("bk-preview"), 20000));
        EXPECT_TRUE(rowText(QStringLiteral("bk-compare"), QStringLiteral("附件")).contains(QStringLiteral(" · 文件 1 个 · 96.0 MB")));
        QWidget *confirm = find(QStringLiteral("bk-confirm"));
        QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
        ASSERT_TRUE(waitFor(QStringLiteral("bk-result"), 30000));
    });
    // The limit is half of the 96 MiB attachment, so even one complete copy in memory would exceed
    // it.
    EXPECT_LT(grown, 48) << "MiB above the start while previewing and importing";
    const QList<Attachment> rows
        = testsupport::await(db->run([](sql::Connection &c) { return attachmentsTable.select(c); }));
    ASSERT_EQ(rows.size(), 1);
    // The imported row points to a file on disk, and its size must equal that of the entry in the
    // backup. The file is removed afterwards because of its size.
    EXPECT_EQ(QFileInfo(rows[0].path).size(), kSize);
    QFile::remove(rows[0].path);
}
