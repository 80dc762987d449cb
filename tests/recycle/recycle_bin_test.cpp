// The recycle bin and its preview over a real database: the purge on opening, the rows in deletion
// order with their meta lines and red when three days or fewer are left, restoring, deleting for good
// with its deletion records, cancelling and dismissing the question, and the read-only preview.
#include "recycle_fixture.h"

#include "core/db/deleted_records.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "pages/recycle/recycle_bin_page.h"
#include "pages/recycle/recycle_preview_page.h"

#include "platform/async/spawn.h"

using namespace recycletest;

namespace {

// Adds look-ups by task id and widget name on top of the fixture. Rows, texts and deletion records
// are read afresh at each call, so a test sees the state after its last wait and keeps no stale
// widget pointer.
struct RecycleBinScreens : RecycleFixture
{
    RecycleBinPage *open()
    {
        push(QStringLiteral("/recycle-bin"));
        // The page object is there right after the push, but its tasks come from the database
        // later, so callers wait on tasks() before touching a row.
        return scope->findChild<RecycleBinPage *>();
    }
    RecycleBinRow *row(qint64 id) const { return find<RecycleBinRow>(QStringLiteral("recycle-item-%1").arg(id)); }
    QString text(const QString &key) const
    {
        auto *t = find<AppText>(key);
        // A missing widget gives a marker text, so a comparison fails readably instead of crashing
        // on null, and absence is not mistaken for an empty text.
        return t ? t->text() : QStringLiteral("<missing>");
    }
    QList<DeletedRecord> deletions() { return testsupport::await(dao().pendingDeletes()); }
};

} // namespace

TEST_F(RecycleBinScreens, OpeningPurgesWhatIsOlderThanThirtyDaysAndListsTheRestNewestFirst)
{
    start();
    const QDateTime now = clock.now();
    const qint64 live = addTask(QStringLiteral("进行中"), at(2026, 3, 1));
    // 2592000 seconds are 30 × 24 hours. This deletion is one minute past that limit and must be
    // purged, while the next one is a minute inside it.
    const qint64 expired = addTask(QStringLiteral("过期"), at(2026, 1, 1), now.addSecs(-2592000 - 60));
    // 30 calendar days ago but less than 30 × 24 hours: stays, red, "今日到期".
    const qint64 lastDay = addTask(QStringLiteral("最后一天"), at(2026, 1, 2), now.addSecs(-2592000 + 60));
    // 5 February to 5 March 2026 is 28 calendar days, which leaves 2. It is also the one binned
    // task with a category other than the default, so its meta line alone names one.
    const qint64 red = addTask(QStringLiteral("两天"), at(2026, 1, 3), at(2026, 2, 5, 8), QStringLiteral("会议"));
    // 26 calendar days in the bin leave 4, the first count that is no longer red.
    const qint64 calm = addTask(QStringLiteral("四天"), at(2026, 1, 4), at(2026, 2, 7, 8));
    const qint64 fresh = addTask(QStringLiteral("刚删"), at(2026, 2, 20), at(2026, 3, 4, 23, 50));

    auto *page = open();
    ASSERT_NE(page, nullptr);
    // The purge and the listing both finish after the page opens, so the wait needs both results:
    // the expired task gone from the database and four rows listed. The live task was never
    // deleted and does not count.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !task(expired).has_value() && page->tasks().size() == 4; }));
    EXPECT_TRUE(task(live).has_value());
    QList<qint64> ids;
    for (const Task &t : page->tasks())
        ids << t.id;
    // By deletion time: 4 March, 7 February, 5 February, 3 February.
    EXPECT_EQ(ids, (QList<qint64> {fresh, calm, red, lastDay}));
    settle();

    // The newest row was deleted at 23:50 on 4 March and the clock says 10:00 on 5 March. Barely
    // ten hours have passed, yet one calendar day is used up, so 29 are left.
    struct Case
    {
        qint64 id;
        QString meta;
        bool urgent;
    } cases[] = {
        {fresh, QStringLiteral("登记 02-20 · 删除 03-04 · 剩 29 天"), false},
        {calm, QStringLiteral("登记 01-04 · 删除 02-07 · 剩 4 天"), false},
        {red, QStringLiteral("登记 01-03 · 会议 · 删除 02-05 · 剩 2 天"), true},
        {lastDay, QStringLiteral("登记 01-02 · 删除 02-03 · 今日到期"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meta.toStdString());
        RecycleBinRow *r = row(c.id);
        // Stops here on a missing row, since the checks below dereference it.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->metaText(), c.meta);
        EXPECT_EQ(r->metaUrgent(), c.urgent);
        EXPECT_NE(find(QStringLiteral("recycle-preview-entry-%1").arg(c.id)), nullptr);
        EXPECT_NE(find(QStringLiteral("recycle-restore-%1").arg(c.id)), nullptr);
        EXPECT_NE(find(QStringLiteral("recycle-purge-%1").arg(c.id)), nullptr);
    }
    auto *header = find<SectionHeader>(QStringLiteral("recycle-header"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->title(), QStringLiteral("按删除时间"));
    EXPECT_EQ(header->subtitle(), QStringLiteral("4 条 · 最新删除在前"));
    EXPECT_FALSE(shown(QStringLiteral("recycle-empty")));
    // The pictures come after the checks, because resizing and switching the theme change the
    // state the checks rely on.
    shot(QStringLiteral("recycle-bin-phone"));
    scope->resize(1280, 800);
    shot(QStringLiteral("recycle-bin-desktop"));
    setDark(true);
    shot(QStringLiteral("recycle-bin-desktop-dark"));
}

TEST_F(RecycleBinScreens, RestoreBringsTheTaskBackAndAnEmptyBinSaysSo)
{
    start();
    const qint64 id = addTask(QStringLiteral("误删的任务"), at(2026, 3, 1), at(2026, 3, 3));
    auto *page = open();
    // The restore button belongs to a row, which exists only once the list has loaded.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->tasks().size() == 1; }));
    click(QStringLiteral("recycle-restore-%1").arg(id));
    ASSERT_TRUE(waitToast(QStringLiteral("已恢复「误删的任务」")));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("restore"));
    const std::optional<Task> back = task(id);
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->deletedAt.has_value());
    // addTask set the update time to the assignment on 1 March, so equality with the manual clock
    // at 5 March 10:00 proves that restoring stamped it anew.
    EXPECT_EQ(back->updatedAt, clock.now());
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->tasks().isEmpty(); }));
    settle();
    EXPECT_TRUE(shown(QStringLiteral("recycle-empty")));
    EXPECT_EQ(find<SectionHeader>(QStringLiteral("recycle-header"))->subtitle(), QStringLiteral("空"));
    // Deletion records belong to final deletion. A restored task must leave none.
    EXPECT_TRUE(deletions().isEmpty());
    shot(QStringLiteral("recycle-bin-empty-phone"));
    scope->resize(1280, 800);
    shot(QStringLiteral("recycle-bin-empty-desktop"));
}

TEST_F(RecycleBinScreens, RestoringATaskGoneMeanwhileShowsNothing)
{
    start();
    const qint64 id = addTask(QStringLiteral("别处已删"), at(2026, 3, 1), at(2026, 3, 3));
    auto *page = open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->tasks().size() == 1; }));
    // Copied by value, because the page's list may drop the task as soon as it is deleted below.
    const Task stale = page->tasks().first();
    testsupport::await(dao().deleteTask(id));
    toasts.clear();
    // Called on the page directly: the row may already have vanished with the task, so there may
    // be no button to click.
    testsupport::await(page->restore(stale));
    settle();
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(RecycleBinScreens, PurgeAsksAndOnlyTheConfirmButtonDeletesWithItsDeletionRecords)
{
    start();
    const qint64 id = addTask(QStringLiteral("要清掉的"), at(2026, 3, 1), at(2026, 3, 3));
    AttachmentsCompanion file = AttachmentsCompanion::insert(QStringLiteral("依据.pdf"), QStringLiteral("/nowhere/依据.pdf"));
    // Ties the attachment to the task, so purging the task has to remove it and record its
    // deletion too.
    file.taskId = std::optional<qint64>(id);
    const qint64 attachmentId = testsupport::await(dao().insertAttachment(file));
    auto *page = open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->tasks().size() == 1; }));

    // Cancel, then a dismissal: nothing changes and nothing is said.
    dialogs->answerConfirm(false);
    click(QStringLiteral("recycle-purge-%1").arg(id));
    // Each scripted answer is set before the click that raises its question.
    dialogs->answerDismiss();
    click(QStringLiteral("recycle-purge-%1").arg(id));
    // That nothing happens cannot be waited for as a condition, so the page gets some time to do
    // wrong before the checks.
    settle(20);
    // Two requests prove that both clicks reached the question. Without this, the unchanged task
    // below could just mean that no click landed.
    ASSERT_EQ(dialogs->requests().size(), 2);
    const auto &asked = dialogs->requests().first();
    EXPECT_EQ(asked.title, QStringLiteral("彻底删除"));
    EXPECT_EQ(asked.message, QStringLiteral("「要清掉的」将被彻底删除，不可恢复。确定继续？"));
    EXPECT_EQ(asked.confirmText, QStringLiteral("彻底删除"));
    EXPECT_TRUE(asked.destructive);
    EXPECT_TRUE(task(id).has_value());
    EXPECT_TRUE(deletions().isEmpty());
    EXPECT_TRUE(toasts.messages().isEmpty());

    dialogs->answerConfirm(true);
    click(QStringLiteral("recycle-purge-%1").arg(id));
    ASSERT_TRUE(waitToast(QStringLiteral("已彻底删除")));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("delete_forever"));
    EXPECT_FALSE(task(id).has_value());
    // The attachment row goes together with its task.
    EXPECT_FALSE(testsupport::await(dao().getAttachment(attachmentId)).has_value());
    // Each record becomes "kind:id", and the list is sorted because the order of logging is not
    // part of the rule. "attachment:…" then comes before "task:…".
    QStringList logged;
    for (const DeletedRecord &d : deletions())
        logged << d.kind + QLatin1Char(':') + QString::number(d.remoteId);
    logged.sort();
    EXPECT_EQ(logged, (QStringList {QStringLiteral("attachment:%1").arg(attachmentId), QStringLiteral("task:%1").arg(id)}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->tasks().isEmpty(); }));
}

TEST_F(RecycleBinScreens, PurgeAndRestoreFailuresAreToastedNotSwallowed)
{
    start();
    const qint64 id = addTask(QStringLiteral("坏库"), at(2026, 3, 1), at(2026, 3, 3));
    auto *page = open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->tasks().size() == 1; }));
    // Kept as a copy for the two direct calls below.
    const Task t = page->tasks().first();
    // A trigger that refuses every change of the table stands for a failing store.
    testsupport::await(db->run([](sql::Connection &c) {
        // One trigger per operation: the update trigger makes the restore fail, the delete trigger
        // the purge. ABORT undoes the refused statement, so the row stays as it was. The triggers
        // come after the page has loaded, when its task is already listed.
        c.executeScript(QStringLiteral(
            "CREATE TRIGGER no_delete BEFORE DELETE ON tasks BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
            "CREATE TRIGGER no_update BEFORE UPDATE ON tasks BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"));
    }));
    testsupport::await(page->restore(t));
    // Without a confirming answer the purge would end at the question and never reach the failing
    // delete.
    dialogs->answerConfirm(true);
    testsupport::await(page->purge(t));
    const QStringList shown = toasts.messages();
    // Exactly one toast for each failed call. Both calls were awaited, so no further wait is
    // needed.
    ASSERT_EQ(shown.size(), 2) << shown.join(QLatin1Char('|')).toStdString();
    // Only the prefix is fixed; what follows depends on the error.
    for (const QString &m : shown)
        EXPECT_TRUE(m.startsWith(QStringLiteral("操作失败："))) << m.toStdString();
    EXPECT_TRUE(task(id).has_value());
}

TEST_F(RecycleBinScreens, ThePreviewShowsTheTaskReadOnlyAndTurnsAbsentWhenPurged)
{
    start();
    const qint64 id = addTask(QStringLiteral("季度安全检查"), at(2026, 3, 1), at(2026, 3, 3), QStringLiteral("会议"));
    {
        // addTask has no parameters for these fields, so the stored task is read back, filled in
        // and saved before the bin opens.
        Task t = *task(id);
        t.remark = QStringLiteral("带上检查表");
        t.department = QStringLiteral("办公室");
        // One of two entries is done, which gives the card name "子任务 1/2" checked below.
        t.checklist = QStringLiteral(R"([{"id":"c1","text":"通知各科室","done":true},{"id":"c2","text":"现场检查","done":false}])");
        // The first partner has no contact and has not answered, the second has a contact and has,
        // so both forms of the partner line appear.
        t.partners = QStringLiteral(R"([{"name":"办公室","contact":"","received":false},{"name":"财务科","contact":"李四","received":true}])");
        testsupport::await(dao().updateTask(t));
    }
    auto *page = open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->tasks().size() == 1; }));
    click(QStringLiteral("recycle-preview-entry-%1").arg(id));
    auto *preview = scope->findChild<RecycleBinPreviewPage *>(QStringLiteral("recycle-preview-page"));
    ASSERT_NE(preview, nullptr);
    // The preview is on screen before its task has been read, so its contents are checked only
    // once it shows one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview->showsTask(); }));
    settle();
    EXPECT_EQ(text(QStringLiteral("recycle-preview-title")), QStringLiteral("季度安全检查"));
    EXPECT_NE(find(QStringLiteral("recycle-preview-ck-c1")), nullptr);
    EXPECT_NE(find(QStringLiteral("recycle-preview-ck-c2")), nullptr);
    EXPECT_EQ(find(QStringLiteral("recycle-preview-ck-c1"))->accessibleName(), QStringLiteral("1. 通知各科室（已完成）"));
    // Partner widgets are keyed by position from 0, while checklist widgets carry the entry's own
    // id and number their text from 1.
    EXPECT_EQ(find(QStringLiteral("recycle-preview-partner-0"))->accessibleName(), QStringLiteral("办公室 · 待反馈"));
    EXPECT_EQ(find(QStringLiteral("recycle-preview-partner-1"))->accessibleName(), QStringLiteral("财务科 · 李四 · 已收到"));
    EXPECT_TRUE(shown(QStringLiteral("recycle-preview-readonly")));
    QStringList cards;
    // The cards are recognised by their accessible names. Containers without one are skipped, and
    // the order is not checked.
    for (GlassContainer *g : preview->findChildren<GlassContainer *>())
        if (!g->accessibleName().isEmpty())
            cards << g->accessibleName();
    EXPECT_TRUE(cards.contains(QStringLiteral("子任务 1/2")));
    EXPECT_TRUE(cards.contains(QStringLiteral("附件 0 份")));
    EXPECT_TRUE(cards.contains(QStringLiteral("通知清单 相关单位 2")));
    // The summary was never set, so a placeholder stands in for it.
    EXPECT_EQ(text(QStringLiteral("recycle-preview-summary")), QStringLiteral("（未记录）"));
    EXPECT_EQ(text(QStringLiteral("recycle-preview-remark")), QStringLiteral("带上检查表"));
    shot(QStringLiteral("recycle-preview-phone"));
    scope->resize(1280, 800);
    shot(QStringLiteral("recycle-preview-desktop"));
    setDark(true);
    shot(QStringLiteral("recycle-preview-desktop-dark"));
    setDark(false);

    // Deleted through the database while the preview is open: the page must notice the change by
    // itself and drop the task.
    testsupport::await(dao().deleteTask(id));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !preview->showsTask(); }));
    EXPECT_TRUE(shown(QStringLiteral("recycle-preview-absent")));
    EXPECT_EQ(text(QStringLiteral("recycle-preview-absent")), QStringLiteral("任务不存在或已彻底删除"));
}

TEST_F(RecycleBinScreens, APreviewOfAnEmptyTaskAndOfAMissingId)
{
    start();
    const qint64 id = addTask(QStringLiteral("空任务"), at(2026, 3, 1), at(2026, 3, 3));
    // Pushed with an id directly, without going through a bin row. The push is spawned rather than
    // awaited, so the test goes on while the page is open.
    async::spawn(nav->push(new RecycleBinPreviewPage(id)), QStringLiteral("[test]"));
    auto *preview = scope->findChild<RecycleBinPreviewPage *>();
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview->showsTask(); }));
    settle();
    EXPECT_EQ(text(QStringLiteral("recycle-preview-ck-empty")), QStringLiteral("（无子任务）"));
    EXPECT_EQ(text(QStringLiteral("recycle-preview-partners-empty")), QStringLiteral("（无通知单位）"));
    nav->pop();
    settle();
    async::spawn(nav->push(new RecycleBinPreviewPage(987654)), QStringLiteral("[test]"));
    settle(20);
    // Taken from the navigator rather than by type, so that it is the page now on top and not a
    // remnant of the preview popped before.
    auto *missing = qobject_cast<RecycleBinPreviewPage *>(nav->currentPage());
    ASSERT_NE(missing, nullptr);
    // The look-up of the missing id is a database read: wait for its answer, not a fixed time.
    EXPECT_TRUE(testsupport::waitUntil([&] { return shown(QStringLiteral("recycle-preview-absent")); }));
    EXPECT_FALSE(missing->showsTask());
    EXPECT_EQ(missing->findChild<CompactTopBar *>(), nullptr) << "no top bar without a task";
}
