/*
 * Runs the import of files that come from outside the app, by drop or paste, against a store held
 * in memory. Files are first sorted by name, size and batch length; the accepted ones are stored,
 * inserted as rows and handed to the upload service, and the first new image may be tied to one
 * checklist row. The tests keep a shared pointer to the store, so they can inspect what the
 * importer did to it. The last test covers who gets a paste, which depends on the real keyboard
 * focus and therefore needs a shown window.
 */
#include "core/logic/attachments/external_attachment_import.h"
#include "core/logic/attachments/external_file_filter.h"

#include "core/qt_print.h"
#include "platform/async/app_error.h"
#include "support/await_task.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

namespace {

// The task store and upload service in memory.
struct MemoryImportStore final : ExternalImportStore
{
    // The failure is raised before an id is taken, so a failed insert leaves no gap in the ids.
    QCoro::Task<qint64> insertAttachment(AttachmentsCompanion row) override
    {
        if (failInsertFor == row.name.value())
            throw AppError(QStringLiteral("写入失败"));
        Attachment a;
        a.id = ++lastId;
        a.name = row.name.value();
        a.path = row.path.value();
        a.isImage = row.isImage.value();
        a.taskId = row.taskId.value();
        attachments[a.id] = a;
        co_return a.id;
    }
    // An unknown id gives nullopt, not an exception.
    QCoro::Task<std::optional<Attachment>> getAttachment(qint64 id) override
    {
        auto it = attachments.find(id);
        std::optional<Attachment> found;
        if (it != attachments.end())
            found = it->second;
        co_return found;
    }
    QCoro::Task<> onAttachmentSaved(Attachment row) override
    {
        uploaded.append(row.id);
        co_return;
    }
    QCoro::Task<std::optional<Task>> getTask(qint64 taskId) override
    {
        // A copy first: GCC 12 moves a member named in co_return.
        std::optional<Task> found = task;
        if (!found || found->id != taskId)
            co_return std::nullopt;
        co_return found;
    }
    // The count goes up before the task is compared, so even a save for an unknown task is
    // noticed. The tests rely on this to prove that no save was tried.
    QCoro::Task<> saveChecklist(qint64 taskId, QList<ChecklistItem> items) override
    {
        ++checklistSaves;
        if (task && task->id == taskId)
            task->checklist = ChecklistItem::listToJson(items);
        co_return;
    }

    // Raised before use, so the first row gets id 1; the expected id lists depend on it.
    qint64 lastId = 0;
    std::map<qint64, Attachment> attachments;
    QList<qint64> uploaded;
    std::optional<Task> task;
    int checklistSaves = 0;
    QString failInsertFor;
};

// A file over the limit has a size but no bytes, so the importer has to reject it by the size
// alone. A file of exactly the limit still carries real content.
ExternalDroppedFile fileOf(const QString &name, qint64 size)
{
    if (size > kExternalFileMaxBytes)
        return {name, {}, size}; // measured, not read
    return ExternalDroppedFile::ofBytes(name, QByteArray(size, 'x'));
}

// The task has id 5, the one the tests import into, and two rows without links. The second row
// shows whether a link lands on the wrong one.
Task taskWithChecklist()
{
    Task t;
    t.id = 5;
    ChecklistItem photos;
    photos.id = QStringLiteral("c1");
    photos.text = QStringLiteral("拍现场照片");
    ChecklistItem other;
    other.id = QStringLiteral("c2");
    other.text = QStringLiteral("写记录");
    t.checklist = ChecklistItem::listToJson({photos, other});
    return t;
}

// Reads the links back from the stored JSON, so it sees what was saved. An unknown row and a row
// without links both give an empty list.
QList<qint64> attIdsOf(const Task &t, const QString &rowId)
{
    for (const auto &item : ChecklistItem::listFromJson(t.checklist))
        if (item.id == rowId)
            return item.attIds;
    return {};
}

} // namespace

TEST(ExternalAttachmentImporter, CountsRefusedAndTooLargeFilesAndImportsTheRest)
{
    auto store = std::make_shared<MemoryImportStore>();
    ExternalAttachmentImporter importer(store);
    // One file for each outcome: 1 << 20 is 1 MiB and passes, the .exe is refused by its name
    // though it has just 10 bytes, and 25 << 20 is 25 MiB, above the 20 MiB limit.
    const auto outcome = testsupport::await(
        importer.importFiles({fileOf("a.pdf", 1 << 20), fileOf("b.exe", 10), fileOf("c.zip", 25 << 20)}, 5));
    EXPECT_EQ(outcome, (ExternalImportOutcome {1, 1, 1, {1}}));
    ASSERT_EQ(store->attachments.size(), 1u);
    const Attachment &a = store->attachments.at(1);
    EXPECT_EQ(a.name, QStringLiteral("a.pdf"));
    EXPECT_EQ(a.taskId, std::optional<qint64>(5));
    EXPECT_FALSE(a.isImage);
    EXPECT_EQ(QFileInfo(a.path).size(), 1 << 20);
    EXPECT_EQ(store->uploaded, QList<qint64> {1}) << "each new row is handed to the upload service";

    const auto exact = testsupport::await(importer.importFiles({fileOf("exact.bin", kExternalFileMaxBytes)}, 5));
    EXPECT_EQ(exact.imported, 1) << "exactly 20 MiB is taken";
}

TEST(ExternalAttachmentImporter, AFailingFileIsSkippedUncountedAndTheOthersStay)
{
    auto store = std::make_shared<MemoryImportStore>();
    // The second of three inserts throws. The importer must catch that for the single file and go
    // on, which leaves two rows with the ids 1 and 2. The failed file is in none of the counts, so
    // they add up to 2 for a batch of 3.
    store->failInsertFor = QStringLiteral("b.png");
    ExternalAttachmentImporter importer(store);
    const auto outcome
        = testsupport::await(importer.importFiles({fileOf("a.png", 3), fileOf("b.png", 3), fileOf("c.png", 3)}, 5));
    EXPECT_EQ(outcome.imported, 2);
    EXPECT_EQ(outcome.refused + outcome.tooLarge, 0);
    EXPECT_EQ(outcome.attachmentIds, (QList<qint64> {1, 2}));
}

TEST(ExternalAttachmentImporter, OnlyTheFirstNewImageIsTiedToTheChecklistRow)
{
    auto store = std::make_shared<MemoryImportStore>();
    store->task = taskWithChecklist();
    ExternalAttachmentImporter importer(store);
    const auto outcome = testsupport::await(
        importer.importFiles({fileOf("1.png", 4), fileOf("2.png", 4), fileOf("3.png", 4)}, 5, QStringLiteral("c1")));
    // An assertion that stops the test, because front() below must not be called on an empty list.
    ASSERT_EQ(outcome.imported, 3);
    EXPECT_EQ(attIdsOf(*store->task, "c1"), QList<qint64> {outcome.attachmentIds.front()});
    EXPECT_TRUE(attIdsOf(*store->task, "c2").isEmpty());
    // Three images were imported but the checklist was written once: the link is made for one
    // image, not tried for each.
    EXPECT_EQ(store->checklistSaves, 1);

    // The same image again, a row that does not exist, a task that does not exist: nothing changes.
    testsupport::await(importer._linkToChecklistRow(5, QStringLiteral("c1"), outcome.attachmentIds.front()));
    testsupport::await(importer._linkToChecklistRow(5, QStringLiteral("nope"), 99));
    testsupport::await(importer._linkToChecklistRow(77, QStringLiteral("c1"), 99));
    // The count is still 1, so the importer looks for the task, the row and an existing link
    // before it saves. Saving the same content again would also fail here.
    EXPECT_EQ(store->checklistSaves, 1);
    EXPECT_EQ(attIdsOf(*store->task, "c1"), QList<qint64> {outcome.attachmentIds.front()});
}

TEST(ExternalAttachmentImporter, AllRefusedLeavesTheChecklistAlone)
{
    auto store = std::make_shared<MemoryImportStore>();
    store->task = taskWithChecklist();
    // A copy of the stored text, taken before the import, so even a rewrite that only changes the
    // formatting would show.
    const QString before = *store->task->checklist;
    ExternalAttachmentImporter importer(store);
    // big.png is one byte over the limit. Its name would make it an image, but as it is not
    // imported there is nothing to tie to c1.
    const auto outcome = testsupport::await(importer.importFiles(
        {fileOf("x.exe", 4), fileOf("big.png", kExternalFileMaxBytes + 1)}, 5, QStringLiteral("c1")));
    EXPECT_EQ(outcome, (ExternalImportOutcome {0, 1, 1, {}}));
    EXPECT_EQ(store->checklistSaves, 0);
    EXPECT_EQ(*store->task->checklist, before);
}

TEST(ExternalBatch, TheFirstTenAreConsideredAndTheRestCounted)
{
    QList<ExternalDroppedFile> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(fileOf(QStringLiteral("f%1.txt").arg(i), 10));
    // The names run from f0 to f11. The order is kept and the cut falls after f9, so f10 and f11
    // are only counted.
    const auto triage = triageExternalFiles(twelve);
    EXPECT_EQ(triage.accepted.size(), 10);
    EXPECT_EQ(triage.overLimit, 2);
    EXPECT_EQ(triage.accepted.back().name, QStringLiteral("f9.txt"));

    // Four files stay below the batch limit, so overLimit is 0. Two are rejected, which leaves
    // exact.bin and README: neither an unusual ending nor a missing one is a reason to refuse a
    // file.
    const auto mixed = triageExternalFiles({fileOf("run.exe", 1), fileOf("big.mov", 25 << 20),
        fileOf("exact.bin", kExternalFileMaxBytes), fileOf("README", 1)});
    EXPECT_EQ(mixed.refused, 1);
    EXPECT_EQ(mixed.tooLarge, 1);
    EXPECT_EQ(mixed.overLimit, 0);
    EXPECT_EQ(mixed.accepted.size(), 2);
}

TEST(PasteRules, AScreenshotIsNamedByTheTimeAndATextFieldKeepsTextPastes)
{
    // Each part of the time has two digits and the year is left out: 3 May, 09:05:07 becomes
    // 0503_090507.
    EXPECT_EQ(
        pasteImageDisplayName(QDateTime(QDate(2026, 5, 3), QTime(9, 5, 7))), QStringLiteral("截图_0503_090507.png"));
    EXPECT_EQ(pasteImageDisplayName(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))),
        QStringLiteral("截图_1231_235959.png"));

    // Adding the widgets to the layout makes them children of this window, which deletes them when
    // the test ends.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *readOnly = new QLineEdit;
    readOnly->setReadOnly(true);
    auto *editor = new QTextEdit;
    auto *button = new QPushButton(QStringLiteral("保存"));
    // The casts give the braced list one element type; with three different widget classes it
    // could not be deduced.
    for (QWidget *w : {static_cast<QWidget *>(field), static_cast<QWidget *>(readOnly), static_cast<QWidget *>(editor),
             static_cast<QWidget *>(button)})
        layout->addWidget(w);
    window.show();
    // focusWidget() reports a widget of the active window, so the window is shown and activated
    // before any focus is set.
    QApplication::setActiveWindow(&window);
    const ExternalClipboardImage withText {"png", true};
    const ExternalClipboardImage imageOnly {"png", false};

    field->setFocus();
    // The focus may change only after events are handled, so each step waits for it before asking
    // the rules.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == field; }));
    EXPECT_TRUE(isTextFieldFocused());
    EXPECT_TRUE(pasteBelongsToTextField(withText)) << "the caret is in a text field: the field takes the paste";
    EXPECT_FALSE(pasteBelongsToTextField(imageOnly)) << "an image alone is imported even then";

    editor->viewport()->setFocus();
    editor->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == editor; }));
    // The rule covers the multi-line editor as well as the single-line field.
    EXPECT_TRUE(isTextFieldFocused());

    readOnly->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == readOnly; }));
    // A read-only field can hold the focus but cannot take a paste, so it does not count as a text
    // field.
    EXPECT_FALSE(isTextFieldFocused());
    button->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == button; }));
    EXPECT_FALSE(isTextFieldFocused());
    // Text on the clipboard is not enough by itself: with the focus on a button the same clipboard
    // goes to the import.
    EXPECT_FALSE(pasteBelongsToTextField(withText));
}
