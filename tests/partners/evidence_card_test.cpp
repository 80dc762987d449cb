// The evidence card of a task's detail and its remark block: what the card shows per category and
// per stage, what adding and deleting write and toast, and the remark's autosave and clearing.
#include "evidence_fixture.h"

#include "design_system/app_theme.h"
#include "pages/capture/outdoor_photo_section.h"
#include "design_system/components/app_page_background.h"
#include "pages/desktop/desktop_detail_pane.h"
#include "providers/desktop_providers.h"
#include "pages/task_detail/remark_block.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/stage_bridge.h"
#include "pages/task_detail/task_evidence_card.h"
#include "providers/task_stage_providers.h"

#include "support/gestures.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>

using namespace evidencetest;

namespace {

// Shared setup for the tests below: openTask signs in, stores one task and opens its page, and
// makeStages can then split that task into stages. The helpers search the widget tree under scope
// afresh on each call, so they see cards that were built or replaced after a change.
struct EvidenceCardTest : EvidenceFixture
{
    // The task is named twice: id is its database row, key is the string the stage functions take.
    // openTask rewrites both, so in a test that loops over cases they refer to the task of the
    // current case.
    qint64 id = 0;
    QString key;

    // Data is written before the page opens, so the page's first load already finds the task and
    // its remark. The return type has to be void because ASSERT_NE returns from the function
    // without a value.
    void openTask(const QString &category = QStringLiteral("任务"), const QString &remark = {},
        QSize size = QSize(390, 844))
    {
        startSignedIn(size);
        id = addTask(QStringLiteral("防汛检查"), at(2026, 3, 12, 17, 0), category);
        key = taskKeyOf(id);
        // An empty remark skips the write, which leaves the task as addTask made it.
        if (!remark.isEmpty())
            testsupport::await(dao().saveRemark(id, remark));
        openPage(id);
        // card() without an argument matches a card that has no stage id, which is what a task
        // without stages shows.
        ASSERT_NE(card(), nullptr);
    }
    // findChildren searches recursively, so cards on pages that are not in front are found too.
    QList<TaskEvidenceCard *> cards() const { return scope->findChildren<TaskEvidenceCard *>(); }
    // The card of a stage page (or the only card).
    TaskEvidenceCard *card(const std::optional<QString> &stage = std::nullopt) const
    {
        // Two optionals compare equal when both are empty or both hold the same value. An empty
        // argument therefore never matches the card of a stage, and the result is null when no
        // card fits, which the waiting lambdas below use as "not there yet".
        for (TaskEvidenceCard *c : cards())
            if (c->stageId() == stage)
                return c;
        return nullptr;
    }
    // Turns on stages for the open task and adds one more per name. The returned ids follow the
    // order of creation: one name gives two ids, with ids[0] the stage that comes from turning
    // stages on and ids[1] the added one, while an empty list gives just ids[0].
    QStringList makeStages(const QStringList &more)
    {
        const TaskStageRecord first = testsupport::await(enableMultiStages(*db, key));
        QStringList ids {first.list[0].id};
        // Each call returns a newer record, so the last one is kept. Starting from the first
        // record means there is something to apply even when no names are given.
        std::optional<TaskStageRecord> last = first;
        for (const QString &name : more) {
            auto [r, sid] = testsupport::await(addStage(*db, key, name));
            ids << sid;
            last = r;
        }
        // The calls above get only the database and the key, so the resulting record is handed to
        // the provider container here, once, after the last stage was added. Settling then lets
        // the page rebuild with its stage cards.
        applyStageRecord(container(), key, last);
        settle();
        return ids;
    }
    QString subtitleOf(TaskEvidenceCard *c) const { return c->findChild<CardTitleText *>()->subtitle(); }
    // Keeps the order in which the card lists its attachments, so comparing with a list checks the
    // order as well as the names.
    QStringList shownNames(TaskEvidenceCard *c) const
    {
        QStringList out;
        for (const Attachment &a : c->shownAttachments())
            out << a.name;
        return out;
    }
    // Takes the task by value because it is moved into await, which blocks until the coroutine has
    // ended. The settle afterwards lets interface updates that it triggered run.
    void run(QCoro::Task<> t)
    {
        testsupport::await(std::move(t));
        settle();
    }
};

} // namespace

// The second case carries blanks around a longer name and still counts as an outing, so the
// category is not compared as an exact string.
TEST_F(EvidenceCardTest, CategoryDecidesTheOutdoorSectionAndTheEmptyHint)
{
    struct Case
    {
        QString category;
        bool outdoor;
        QString hint;
    };
    const Case cases[] = {
        {QStringLiteral("外出"), true, QStringLiteral("暂无现场照片 · 用上方「现场拍照」留档")},
        {QStringLiteral(" 外出调研 "), true, QStringLiteral("暂无现场照片 · 用上方「现场拍照」留档")},
        {QStringLiteral("任务"), false, QStringLiteral("暂无附件 · 拍照、截图或导入文件留档")},
    };
    for (const Case &c : cases) {
        // Tears down the widget tree of the previous case before openTask starts the next one.
        scope.reset();
        settle();
        openTask(c.category);
        TaskEvidenceCard *ev = card();
        QWidget *outdoor = ev->findChild<OutdoorPhotoSection *>();
        // A section that was not created and one that is hidden both count as absent, and the null
        // check has to come first. isVisibleTo(ev) asks whether it would show if the card did, so
        // hidden parents of the card do not matter.
        EXPECT_EQ(outdoor != nullptr && outdoor->isVisibleTo(ev), c.outdoor) << c.category.toStdString();
        auto *hint = ev->findChild<AppText *>(QStringLiteral("evidence-empty"));
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), c.hint);
        EXPECT_TRUE(hint->isVisibleTo(ev));
        // The two texts take turns: with no attachment the empty text shows and this hint is
        // hidden. The next test checks that the hint appears once a file is there.
        EXPECT_FALSE(ev->findChild<QWidget *>(QStringLiteral("evidence-hint"))->isVisibleTo(ev));
        EXPECT_EQ(subtitleOf(ev), QStringLiteral("0 份"));
        if (c.outdoor) { // the outdoor section stands above the remark
            // Both corners are mapped into the card's coordinates because a widget's own position
            // counts from its direct parent. The smaller y is the higher one.
            EXPECT_LT(outdoor->mapTo(ev, QPoint()).y(), ev->remarkBlock()->mapTo(ev, QPoint()).y());
        }
        // The four sources in their order.
        QStringList order;
        for (const QString s : {"camera", "gallery", "file", "ocr"})
            order << ev->findChild<QWidget *>(QStringLiteral("evidence-source-") + s)->accessibleName();
        EXPECT_EQ(order, (QStringList {QStringLiteral("拍照"), QStringLiteral("相册"), QStringLiteral("文件"),
                             QStringLiteral("识别文字")}));
    }
}

// The toast depends on both values: a photo for an outing, from the camera or from the outdoor
// section, reports the knowledge base, while a plain file for an outing and the sources tried for
// an ordinary task report the source by name.
TEST_F(EvidenceCardTest, AddingStoresTheFileAndToastsBySourceAndCategory)
{
    struct Case
    {
        QString category;
        QString source; // "outdoor": the outdoor photo section
        QString toast;
    };
    const Case cases[] = {
        {QStringLiteral("外出"), QStringLiteral("camera"), QStringLiteral("已归集知识库")},
        {QStringLiteral("外出"), QStringLiteral("outdoor"), QStringLiteral("已归集知识库")},
        {QStringLiteral("外出"), QStringLiteral("file"), QStringLiteral("已添加附件（文件）")},
        {QStringLiteral("任务"), QStringLiteral("camera"), QStringLiteral("已添加附件（拍照）")},
        {QStringLiteral("任务"), QStringLiteral("gallery"), QStringLiteral("已添加附件（相册）")},
        {QStringLiteral("任务"), QStringLiteral("file"), QStringLiteral("已添加附件（文件）")},
    };
    for (const Case &c : cases) {
        scope.reset();
        settle();
        openTask(c.category);
        toasts.clear();
        const QString picked = storedImage(320, 200);
        // The answer must be queued before the click, since the chooser is asked during it. Only
        // the camera source takes its answer from images; gallery, file and the outdoor button
        // take theirs from files.
        if (c.source == QStringLiteral("camera"))
            images->answers.enqueue({picked});
        else
            files->answers.enqueue({picked});
        if (c.source == QStringLiteral("outdoor"))
            click(QStringLiteral("outdoor-photo-btn"));
        else
            click(QStringLiteral("evidence-source-") + c.source);
        ASSERT_TRUE(waitToast(c.toast)) << c.source.toStdString() << toasts.messages().join("|").toStdString();
        const QList<Attachment> rows = attachments(id);
        ASSERT_EQ(rows.size(), 1) << c.source.toStdString();
        EXPECT_TRUE(QFileInfo::exists(rows[0].path));
        EXPECT_TRUE(rows[0].isImage);
        // The database row can exist before the card has reloaded, so the card gets its own wait
        // before its subtitle and thumbnail are checked.
        ASSERT_TRUE(testsupport::waitUntil([&] { return card()->shownAttachments().size() == 1; }));
        EXPECT_EQ(subtitleOf(card()), QStringLiteral("1 份"));
        EXPECT_NE(find(QStringLiteral("evidence-thumb-") + QString::number(rows[0].id)), nullptr);
        EXPECT_TRUE(find(QStringLiteral("evidence-hint"))->isVisibleTo(card()));
    }
}

TEST_F(EvidenceCardTest, CancellingTheChooserChangesNothingAndOcrOpensNoChooser)
{
    openTask();
    // No answer is queued for the chooser, which stands for the user cancelling it.
    click(QStringLiteral("evidence-source-file"));
    settle();
    EXPECT_EQ(files->pickRequests.size(), 1);
    EXPECT_TRUE(attachments(id).isEmpty());
    EXPECT_TRUE(toasts.messages().isEmpty());

    // This platform has no text recognition: the entry says so and opens nothing.
    click(QStringLiteral("evidence-source-ocr"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !toasts.messages().isEmpty(); }));
    EXPECT_EQ(toasts.messages().last(), QStringLiteral("当前平台不支持文字识别"));
    settle();
    EXPECT_TRUE(dialogs->requests().isEmpty());
    // The count is still the one from the file click above, so the text recognition entry asked
    // for no file.
    EXPECT_EQ(files->pickRequests.size(), 1);
    EXPECT_TRUE(images->requests.isEmpty());
    EXPECT_TRUE(attachments(id).isEmpty());
}

TEST_F(EvidenceCardTest, AFailedImportToastsTheError)
{
    openTask();
    // The path names a file that was never created, so the chooser succeeds and the import itself
    // has to fail.
    files->answers.enqueue({testsupport::testDir() + QStringLiteral("/no-such-file.pdf")});
    click(QStringLiteral("evidence-source-file"));
    // Waits for any toast instead of the expected one, so a wrong text is printed by the next
    // check. Only the prefix is compared, as the rest is the error's own wording.
    ASSERT_TRUE(testsupport::waitUntil([&] { return lastToast() != nullptr; }));
    EXPECT_TRUE(lastToast()->message.startsWith(QStringLiteral("导入失败："))) << lastToast()->message.toStdString();
    EXPECT_TRUE(attachments(id).isEmpty());
}

// An attachment belongs to the page of the stage it is bound to. One without a binding, or bound
// to a stage that is not in the list, falls back to the first stage, so no attachment drops out of
// sight.
TEST_F(EvidenceCardTest, StagePagesShowTheAttachmentsOfTheirStage)
{
    openTask();
    const qint64 unbound = addAttachment(id, QStringLiteral("未绑定.png"), storedImage(), true);
    const qint64 stale = addAttachment(id, QStringLiteral("旧阶段.png"), storedImage(), true);
    const qint64 second = addAttachment(id, QStringLiteral("二阶段.png"), storedImage(), true);
    const QStringList ids = makeStages({QStringLiteral("阶段2")});
    // This id is none of those makeStages returned, so it acts as a binding to a stage that no
    // longer exists.
    testsupport::await(setAttachmentStage(*db, key, stale, QStringLiteral("st-gone")));
    // Both bindings are written first and only the record of the second call is applied, as it is
    // the latest state.
    const auto bound = testsupport::await(setAttachmentStage(*db, key, second, ids[1]));
    applyStageRecord(container(), key, bound);
    ASSERT_TRUE(testsupport::waitUntil([&] { return card(ids[0]) && card(ids[1]); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return card(ids[0])->shownAttachments().size() == 2; }));
    EXPECT_EQ(shownNames(card(ids[0])), (QStringList {QStringLiteral("未绑定.png"), QStringLiteral("旧阶段.png")}));
    EXPECT_EQ(shownNames(card(ids[1])), (QStringList {QStringLiteral("二阶段.png")}));
    EXPECT_EQ(subtitleOf(card(ids[0])), QStringLiteral("2 份"));
    EXPECT_EQ(subtitleOf(card(ids[1])), QStringLiteral("1 份"));
    Q_UNUSED(unbound);

    // A file added on the second page is bound to it and shown only there.
    files->answers.enqueue({storedImage(100, 100)});
    // Called on the second card directly, because both stage cards are in the tree and a lookup by
    // object name across the page could reach the button of the first.
    run(card(ids[1])->pick(QStringLiteral("file")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return card(ids[1])->shownAttachments().size() == 2; }));
    EXPECT_EQ(card(ids[0])->shownAttachments().size(), 2);
    const std::optional<TaskStageRecord> record = stageRecord(id);
    ASSERT_TRUE(record);
    qint64 added = 0;
    // The new row's id is found by elimination: it is the one that is not among the three added
    // above. If there is none, added stays 0, which has no binding, and the check below fails.
    for (const Attachment &a : attachments(id))
        if (a.id != unbound && a.id != stale && a.id != second)
            added = a.id;
    // The record maps the attachment id, written as a string, to the stage id.
    EXPECT_EQ(record->att.value(QString::number(added)), ids[1]);
}

TEST_F(EvidenceCardTest, LongPressAsksThenDeletesRowBindingAndFileInThatOrder)
{
    openTask();
    const QStringList ids = makeStages({QStringLiteral("阶段2")});
    const QString path = storedImage();
    const qint64 att = addAttachment(id, QStringLiteral("现场.png"), path, true);
    applyStageRecord(container(), key, testsupport::await(setAttachmentStage(*db, key, att, ids[1])));
    const QString thumbKey = QStringLiteral("evidence-thumb-") + QString::number(att);
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(thumbKey) != nullptr; }));

    // "取消" keeps everything.
    dialogs->answerConfirm(false);
    testsupport::longPress(find(thumbKey), QPoint(10, 10), &clock);
    settle();
    ASSERT_FALSE(dialogs->requests().isEmpty());
    EXPECT_EQ(dialogs->requests().last().title, QStringLiteral("删除附件"));
    EXPECT_EQ(dialogs->requests().last().message, QStringLiteral("删除「现场.png」？文件本体将一并移除。"));
    EXPECT_EQ(dialogs->requests().last().confirmText, QStringLiteral("删除"));
    EXPECT_EQ(attachments(id).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(path));

    dialogs->answerConfirm(true);
    // The thumbnail is looked up again, since the card may have rebuilt it after the first dialog.
    // The press is timed with the fixture's clock.
    testsupport::longPress(find(thumbKey), QPoint(10, 10), &clock);
    ASSERT_TRUE(testsupport::waitUntil([&] { return attachments(id).isEmpty(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(path); }));
    // The binding has no wait of its own: the file is expected to go last, so once it is missing
    // the binding must be gone already.
    EXPECT_FALSE(stageRecord(id)->att.contains(QString::number(att)));
    // Deleting also leaves an entry among the pending deletes, which carries the attachment's id
    // and its kind.
    const auto deleted = testsupport::await(dao().pendingDeletes());
    ASSERT_FALSE(deleted.isEmpty());
    EXPECT_EQ(deleted.last().remoteId, att);
    EXPECT_EQ(deleted.last().kind, QStringLiteral("attachment"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(thumbKey) == nullptr; }));
    EXPECT_TRUE(toasts.messages().isEmpty()) << "no toast follows a delete";
}

// A missing file must not stop the deletion half way, or the user would keep an entry that can
// neither be opened nor removed.
TEST_F(EvidenceCardTest, DeletingWhenTheFileIsAlreadyGoneStillRemovesRowAndBinding)
{
    openTask();
    const QStringList ids = makeStages({});
    const qint64 att = addAttachment(id, QStringLiteral("丢失.pdf"), testsupport::testDir() + "/gone.pdf", false);
    // The first stage would show the attachment without a binding too. It is bound here so that
    // there is an entry whose removal can be checked.
    applyStageRecord(container(), key, testsupport::await(setAttachmentStage(*db, key, att, ids[0])));
    ASSERT_TRUE(testsupport::waitUntil([&] { return card(ids[0]) && card(ids[0])->shownAttachments().size() == 1; }));
    dialogs->answerConfirm(true);
    run(card(ids[0])->deleteAttachment(card(ids[0])->shownAttachments()[0]));
    EXPECT_TRUE(attachments(id).isEmpty());
    EXPECT_FALSE(stageRecord(id)->att.contains(QString::number(att)));
}

// ---- remark ----------------------------------------------------------------------------------

TEST_F(EvidenceCardTest, APauseOf900msSavesTheRemarkAndReturnsToDisplay)
{
    openTask();
    RemarkBlock *block = card()->remarkBlock();
    auto *entry = find(QStringLiteral("remark-empty-entry"));
    ASSERT_NE(entry, nullptr);
    // A double tap on the placeholder of an empty remark opens the editor, with the focus in its
    // field.
    testsupport::doubleTap(entry, QPoint(8, 8), &clock);
    settle();
    ASSERT_TRUE(block->isEditing());
    ASSERT_NE(find(QStringLiteral("detail-remark-inline")), nullptr);
    auto *field = find<QPlainTextEdit>(QStringLiteral("detail-remark-field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("任务背景、口径与注意事项…"));
    EXPECT_TRUE(field->hasFocus());
    field->insertPlainText(QStringLiteral("口径以办公室通知为准"));
    // One millisecond short of the pause, so nothing may be saved yet.
    clock.advance(899);
    settle();
    EXPECT_TRUE(block->isEditing());
    field->insertPlainText(QStringLiteral("，注意留档"));
    // Now 1798 ms have passed since the first text but only 899 since the second. A timer that was
    // not restarted would have fired at 900 and closed the editor.
    clock.advance(899);
    settle();
    EXPECT_TRUE(block->isEditing()) << "each keystroke starts the 900 ms again";
    clock.advance(1);
    ASSERT_TRUE(waitToast(QStringLiteral("备注已保存")));
    EXPECT_EQ(lastToast()->icon, QStringLiteral("check_circle"));
    EXPECT_FALSE(block->isEditing());
    EXPECT_EQ(task(id).remark, QStringLiteral("口径以办公室通知为准，注意留档"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("remark-text")) != nullptr; }));
}

// Emptying the field is stored only through the save button; leaving it or waiting keeps the old
// remark, so a slip does not erase it. Text that differs only in surrounding blanks counts as
// unchanged. The toast appears when new text is stored, not when the remark is cleared.
TEST_F(EvidenceCardTest, OnlyTheSaveButtonClearsAndUnchangedTextSavesNothing)
{
    struct Case
    {
        const char *what;
        QString typed; // the field's whole text
        bool viaSave; // else the field loses the focus (or the timer runs out)
        bool viaTimer;
        QString stored;
        bool toast;
    };
    const Case cases[] = {
        {"emptied and left", QString(), false, false, QStringLiteral("原备注"), false},
        {"emptied and waited", QString(), false, true, QStringLiteral("原备注"), false},
        {"emptied and saved", QString(), true, false, QString(), false},
        {"unchanged and left", QStringLiteral("原备注"), false, false, QStringLiteral("原备注"), false},
        {"only blanks around", QStringLiteral("  原备注 \n"), false, false, QStringLiteral("原备注"), false},
        {"changed and saved", QStringLiteral("新备注"), true, false, QStringLiteral("新备注"), true},
    };
    for (const Case &c : cases) {
        scope.reset();
        settle();
        openTask(QStringLiteral("任务"), QStringLiteral("原备注"));
        RemarkBlock *block = card()->remarkBlock();
        ASSERT_TRUE(testsupport::waitUntil([&] { return block->shownRemark() == QStringLiteral("原备注"); }));
        const QDateTime before = task(id).updatedAt;
        // Moves the clock on by a minute so that a write would carry a later time than before.
        // Without it an unwanted write could leave the same updatedAt and go unnoticed.
        clock.advance(60 * 1000);
        toasts.clear();
        block->enterEdit();
        settle();
        auto *field = find<QPlainTextEdit>(QStringLiteral("detail-remark-field"));
        ASSERT_NE(field, nullptr) << c.what;
        EXPECT_EQ(field->toPlainText(), QStringLiteral("原备注"));
        field->setPlainText(c.typed);
        // The three ways out of the editor: the save button, the autosave pause running out, or
        // the focus moving to another widget.
        if (c.viaSave)
            click(QStringLiteral("detail-remark-save"));
        else if (c.viaTimer)
            clock.advance(RemarkBlock::kAutosaveMs);
        else
            find(QStringLiteral("partners-add-entry"))->setFocus();
        field->clearFocus();
        settle();
        // Where the remark is to stay as it was, this is true at once; the settle after it gives a
        // late write the chance to show up before the checks. The result is not tested here
        // because the next check reports the case by name.
        testsupport::waitUntil([&] { return task(id).remark == c.stored; }, 1000);
        settle();
        EXPECT_EQ(task(id).remark, c.stored) << c.what;
        EXPECT_EQ(toastShown(QStringLiteral("备注已保存")), c.toast) << c.what;
        EXPECT_FALSE(block->isEditing()) << c.what;
        // The time is compared just for the cases that keep the old remark, as the other two do
        // write to the task.
        if (c.stored == QStringLiteral("原备注")) {
            EXPECT_EQ(task(id).updatedAt, before) << c.what << ": nothing was written";
        }
    }
}

// The first stage shows the task's own remark as long as it has none itself, while a later stage
// starts empty. Saving on a later stage writes to the stage record and leaves the task's remark
// alone.
TEST_F(EvidenceCardTest, StageRemarksFollowTheStageRulesAndSaveToTheirStage)
{
    openTask(QStringLiteral("任务"), QStringLiteral("任务的备注"));
    const QStringList ids = makeStages({QStringLiteral("阶段2")});
    ASSERT_TRUE(testsupport::waitUntil([&] { return card(ids[0]) && card(ids[1]); }));
    RemarkBlock *first = card(ids[0])->remarkBlock();
    RemarkBlock *second = card(ids[1])->remarkBlock();
    EXPECT_EQ(first->shownRemark(), QStringLiteral("任务的备注"));
    EXPECT_EQ(second->shownRemark(), QString());
    EXPECT_NE(second->findChild<QWidget *>(QStringLiteral("remark-empty-entry")), nullptr);
    EXPECT_NE(first->findChild<QWidget *>(QStringLiteral("remark-text")), nullptr);

    second->enterEdit();
    settle();
    second->findChild<QPlainTextEdit *>(QStringLiteral("detail-remark-field"))->setPlainText(QStringLiteral("二阶段口径"));
    second->commit(true);
    ASSERT_TRUE(waitToast(QStringLiteral("备注已保存")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return second->shownRemark() == QStringLiteral("二阶段口径"); }));
    EXPECT_EQ(stageRecord(id)->remark.value(ids[1]), QStringLiteral("二阶段口径"));
    // The first stage has no entry of its own, so the text it shows below still comes from the
    // task.
    EXPECT_FALSE(stageRecord(id)->remark.contains(ids[0]));
    EXPECT_EQ(task(id).remark, QStringLiteral("任务的备注"));
    EXPECT_EQ(first->shownRemark(), QStringLiteral("任务的备注"));
}

// ---- screenshots -----------------------------------------------------------------------------

TEST_F(EvidenceCardTest, Screenshots)
{
    struct Shot
    {
        QSize size;
        bool dark;
        bool editing;
        const char *name;
    };
    const Shot shots[] = {
        {QSize(390, 844), false, false, "evidence_card_390_light"},
        {QSize(390, 844), true, false, "evidence_card_390_dark"},
        {QSize(390, 844), false, true, "evidence_remark_editor_390_light"},
        {QSize(390, 844), true, true, "evidence_remark_editor_390_dark"},
    };
    for (const Shot &s : shots) {
        scope.reset();
        settle();
        openTask(QStringLiteral("外出"), QStringLiteral("先到现场核实，再与街道对接；照片需带时间水印。"), s.size);
        // The theme is switched after the page was opened, so the widgets have to restyle
        // themselves in place.
        if (s.dark)
            theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::dark);
        const QColor colours[] = {QColor(0x3B, 0x82, 0xF6), QColor(0x10, 0xB9, 0x81), QColor(0xF5, 0x9E, 0x0B)};
        // The index modulo 3 repeats the colours: pictures 1 to 5 come out blue, green, amber,
        // blue, green. With the PDF below that makes the six attachments the wait expects.
        for (int i = 0; i < 5; ++i)
            addAttachment(id, QStringLiteral("现场%1.png").arg(i + 1), storedImage(200, 140, colours[i % 3]), true);
        addAttachment(id, QStringLiteral("通报.pdf"), storedFile("%PDF-1.4", ".pdf"), false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return card()->shownAttachments().size() == 6; }));
        if (s.editing) {
            card()->remarkBlock()->enterEdit();
            settle();
        }
        settle(20);
        testsupport::saveScreenshot(scope.get(), QString::fromLatin1(s.name));
    }
}

// Shows the same card inside the desktop detail pane, once per theme. The task is chosen through
// the provider, and the pane is put into a bare route that leaves room for the rest of the shell.
TEST_F(EvidenceCardTest, DesktopPaneScreenshots)
{
    for (const bool dark : {false, true}) {
        scope.reset();
        settle();
        openTask(QStringLiteral("任务"), QStringLiteral("材料以 3 月 10 日通知为准，汇总后报分管领导。"), QSize(1440, 900));
        if (dark)
            theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::dark);
        for (int i = 0; i < 3; ++i)
            addAttachment(id, QStringLiteral("检查%1.png").arg(i + 1), storedImage(200, 140), true);
        // The pane is not told which task to show when it is created, so the selection has to be
        // made first.
        container().read(desktopSelectedTaskProvider.notifier()).set(id);
        nav->addRoute(QStringLiteral("/pane"), [](const ui::RouteSettings &) -> QWidget * {
            auto *page = new QWidget;
            // The object name is how the test finds this widget again once the route is on screen.
            page->setObjectName(QStringLiteral("pane-host"));
            auto *row = new QHBoxLayout(page);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            // Where the side navigation and the middle column stand in the shell.
            row->addSpacing(600);
            return new AppPageBackground(page, false);
        });
        nav->pushNamed(QStringLiteral("/pane"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("pane-host")) != nullptr; }));
        // The pane finds its state scope when it is made, as the shell makes it: inside the tree.
        QWidget *host = find(QStringLiteral("pane-host"));
        // The cast holds because the route above gave this widget a QHBoxLayout. The stretch of 1
        // hands the pane the width left beside the spacing: 840 of 1440 pixels when the host fills
        // the window.
        static_cast<QHBoxLayout *>(host->layout())->addWidget(new DesktopDetailPane(host), 1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("elevated-detail-evidence")) != nullptr; }));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // More than one card can be in the tree here, so the wait goes through them all
            // instead of taking the first.
            for (TaskEvidenceCard *c : cards())
                if (c->shownAttachments().size() == 3)
                    return true;
            return false;
        }));
        settle(20);
        testsupport::saveScreenshot(
            scope.get(), dark ? QStringLiteral("evidence_pane_1440_dark") : QStringLiteral("evidence_pane_1440_light"));
    }
}
