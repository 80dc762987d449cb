// Files from outside the window and the section order: drops through the host channel with their
// counts, toasts and stage binding, the scrim, Ctrl+V with and without text on the clipboard and
// with a receiver above the detail, a paste into an edited row, and the stored order of the sections.
#include "core/logic/host/external_input_native.h"
#include "core/logic/tasks/task_stage_store.h"
#include "pages/task_detail/detail_section_order.h"
#include "pages/task_detail/reorder_column.h"
#include "pages/task_detail/section_list.h"
#include "pages/task_detail/stage_bridge.h"
#include "pages/task_detail/stage_tab_bar.h"
#include "pages/task_detail/task_checklist_card.h"
#include "pages/task_detail/task_detail_modules.h"
#include "providers/task_stage_providers.h"

#include "detail_fixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

using namespace detailtest;

namespace {

// One channel carries both directions: drops and hovers go to the app on it, and the app's
// question about the clipboard is answered on it.
const QString kChannel = QStringLiteral("veldo/external_input");

struct DropPasteTest : DetailFixture
{
    // Set by openTask, or by the test itself when rows or settings must be stored before the page
    // opens.
    qint64 id = 0;

    void openTask()
    {
        start();
        id = addTask(QStringLiteral("收文件"), at(2026, 3, 10, 18));
        openPage(id);
    }
    QString writeFile(const QString &name, const QByteArray &bytes = "data")
    {
        // A folder apart from the app's own files, as for something dragged in from a file
        // manager. mkpath also succeeds when the folder is there already.
        const QString dir = testsupport::testDir() + QStringLiteral("/outside");
        QDir().mkpath(dir);
        const QString path = dir + QLatin1Char('/') + name;
        // Closed by its destructor on return, so the bytes are on disk before the path is handed
        // to a drop.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    void drop(const QStringList &paths)
    {
        // Plays the host's side of the channel and waits for the app's reply. The tests still wait
        // for the toast before they count anything, since that is what tells that the import has
        // ended.
        testsupport::await(host.callApp(kChannel, QStringLiteral("onDrop"), QVariantMap {{QStringLiteral("paths"), paths}}));
    }
    // Reads the database and not the page, so it counts what was really stored.
    int attachmentCount() { return int(testsupport::await(dao().getTaskAttachments(id)).size()); }
    void serveClipboard(const QByteArray &png, bool hasText)
    {
        // The handler runs later, when a paste asks for the clipboard, so it keeps copies of both
        // values. A second call puts a new answer in place of the first.
        host.serve(kChannel, [png, hasText](const channels::MethodCall &) {
            return QVariant(QVariantMap {{QStringLiteral("bytes"), png}, {QStringLiteral("hasText"), hasText}});
        });
    }
    void pressPaste(QWidget *target)
    {
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    }
};

TEST_F(DropPasteTest, ADropOfTwelveImportsTenAndCountsTheRest)
{
    openTask();
    QStringList paths;
    // Two more than one import takes: ten go in, and the two others are one skipped item in the
    // toast.
    for (int i = 0; i < 12; ++i)
        paths << writeFile(QStringLiteral("f%1.txt").arg(i));
    drop(paths);
    ASSERT_TRUE(waitToast(QStringLiteral("已添加 10 个附件（拖入） · 跳过 1 项（2 个超出单次上限）")))
        << toasts.messages().join("|").toStdString();
    EXPECT_EQ(attachmentCount(), 10);
    EXPECT_EQ(lastToast()->icon, QStringLiteral("check_circle"));

    // A refused type adds no file and changes the icon from the check mark to the plain notice.
    drop({writeFile(QStringLiteral("setup.exe"))});
    ASSERT_TRUE(waitToast(QStringLiteral("未导入附件 · 1 个类型不支持")));
    EXPECT_EQ(lastToast()->icon, QStringLiteral("info"));
    EXPECT_EQ(attachmentCount(), 10);
}

TEST_F(DropPasteTest, TheScrimCoversTheSectionsWhileADragHovers)
{
    openTask();
    testsupport::await(host.callApp(kChannel, QStringLiteral("onDropHover"), QVariantMap {{QStringLiteral("enter"), true}}));
    settle();
    QWidget *scrim = find(QStringLiteral("detail-drop-scrim"));
    ASSERT_NE(scrim, nullptr);
    EXPECT_TRUE(scrim->isVisible());
    // The scrim lies over the cards while it shows, so it must let mouse events through to them.
    EXPECT_TRUE(scrim->testAttribute(Qt::WA_TransparentForMouseEvents));
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_drop_scrim"));
    testsupport::await(host.callApp(kChannel, QStringLiteral("onDropHover"), QVariantMap {{QStringLiteral("enter"), false}}));
    settle();
    // The same pointer is used again: the scrim is hidden when the drag leaves, not deleted.
    EXPECT_FALSE(scrim->isVisible());
}

TEST_F(DropPasteTest, ADropWhileStageTwoIsCurrentIsBoundToStageTwo)
{
    openTask();
    const QString key = taskKeyOf(id);
    const TaskStageRecord first = testsupport::await(enableMultiStages(*db, key));
    auto [record, s2] = testsupport::await(addStage(*db, key, QStringLiteral("阶段2")));
    applyStageRecord(container(), key, record);
    // The pages are built after the record reaches the cache, and goToStage needs them.
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("stage-pageview")) != nullptr; }));
    // Must come before the drop, since the attachment goes to the stage that is current when the
    // files arrive.
    page()->modules()->goToStage(1);
    drop({writeFile(QStringLiteral("纪要.docx"))});
    ASSERT_TRUE(waitToast(QStringLiteral("已添加附件（拖入）")));
    const auto atts = testsupport::await(dao().getTaskAttachments(id));
    ASSERT_EQ(atts.size(), 1);
    const auto stored = testsupport::await(getTaskStagesOnce(*db)).value(key);
    // The stage record maps an attachment to its stage by the attachment id written as text, so
    // the number has to be turned into a string for the lookup.
    EXPECT_EQ(stored.att.value(QString::number(atts[0].id)), s2);
    auto *shell = find<StageCardShell>(QStringLiteral("stage-card-") + s2);
    // The count line catches up after the database does, hence the wait. The first stage must stay
    // at 0: the attachment belongs to one stage and is not counted twice.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shell->countLine().startsWith(QStringLiteral("1 附件")); }));
    EXPECT_TRUE(find<StageCardShell>(QStringLiteral("stage-card-") + first.list[0].id)->countLine().startsWith("0 附件"));
}

TEST_F(DropPasteTest, CtrlVImportsAClipboardImageUnlessAFocusedFieldTakesItsText)
{
    openTask();
    // The PNG signature and some filler, not a picture that could be drawn. It holds no zero byte,
    // at which this constructor would stop.
    const QByteArray png("\x89PNG\r\n\x1a\nxxxx");
    auto *field = find<QLineEdit>(QStringLiteral("ck-input-field"));
    ASSERT_NE(field, nullptr);

    // Text too and a field focused: the field pastes, nothing is imported.
    serveClipboard(png, true);
    field->setFocus();
    pressPaste(field);
    // There is no toast to wait for when nothing happens, so the events are given time to run
    // before the count is taken.
    settle(20);
    EXPECT_EQ(attachmentCount(), 0);

    // An image alone goes in even while a field has the focus; the add field makes it a row.
    serveClipboard(png, false);
    pressPaste(field);
    ASSERT_TRUE(waitToast(QStringLiteral("已添加子任务图片（粘贴）")));
    EXPECT_EQ(attachmentCount(), 1);
    // A clipboard image brings no file name. It is named after the moment of pasting, here 03-08
    // 09:30:00, and the row takes that name without its extension.
    EXPECT_EQ(texts(rows(id)), QStringList {QStringLiteral("截图_0308_093000")});

    // No field focused: an ordinary attachment.
    field->clearFocus();
    // Without this the add field would still be the target and the image would become another row.
    settle();
    toasts.clear();
    pressPaste(page());
    ASSERT_TRUE(waitToast(QStringLiteral("已添加附件（粘贴）")));
    EXPECT_EQ(attachmentCount(), 2);
}

TEST_F(DropPasteTest, OnlyTheTopmostReceiverTakesDropsAndThePasteShortcut)
{
    openTask();
    serveClipboard(QByteArray("\x89PNG\r\n\x1a\nxxxx"), false);
    // An edit sheet over the detail registers above it.
    QObject sheet;
    // Filled by the lambda through a reference, so the list has to outlive the registration.
    QList<ExternalInputEvent> sheetEvents;
    externalInputActivate(&sheet, [&](const ExternalInputEvent &e) { sheetEvents << e; });
    // The owner is known by its address alone, so a plain QObject can stand for a sheet.
    EXPECT_EQ(externalInputTopmostOwner(), &sheet);
    pressPaste(page());
    drop({writeFile(QStringLiteral("a.txt"))});
    settle(20);
    EXPECT_EQ(attachmentCount(), 0);
    // last() may not be called on an empty list, so this check has to stop the test. The drop came
    // after the paste, so it is the last event.
    ASSERT_FALSE(sheetEvents.isEmpty());
    EXPECT_EQ(sheetEvents.last().kind, ExternalInputEventKind::dropFiles);

    // The sheet closes: the detail is topmost again and keeps its own registration.
    externalInputDeactivate(&sheet);
    EXPECT_EQ(externalInputTopmostOwner(), page()->modules());
    pressPaste(page());
    ASSERT_TRUE(waitToast(QStringLiteral("已添加附件（粘贴）")));
    EXPECT_EQ(attachmentCount(), 1);

    // The detail going away removes only its own receiver.
    QObject below;
    // Both are registered after the detail, so from the bottom the receivers are the detail, below
    // and sheet. Popping the page takes away the lowest one and must leave the two above it in
    // their order.
    externalInputActivate(&below, [](const ExternalInputEvent &) {});
    externalInputActivate(&sheet, [](const ExternalInputEvent &) {});
    nav->pop();
    settle(20);
    EXPECT_EQ(externalInputTopmostOwner(), &sheet);
    externalInputDeactivate(&sheet);
    EXPECT_EQ(externalInputTopmostOwner(), &below);
    // The objects are locals while the registry lives on after the test, so none of them may stay
    // registered.
    externalInputDeactivate(&below);
}

TEST_F(DropPasteTest, APasteWhileARowIsEditedTiesTheImageToThatRow)
{
    start();
    id = addTask(QStringLiteral("行图"), at(2026, 3, 10, 18));
    // The row is stored before the page opens, which is why openTask is not used here.
    setRows(id, {row("c1", "编辑中的行")});
    openPage(id);
    auto *card = scope->findChild<TaskChecklistCard *>();
    // The row's widget is built some time after the page opens, and startEdit needs it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return card->rowWidget("c1"); }));
    card->startEdit(QStringLiteral("c1"));
    settle();
    EXPECT_EQ(page()->modules()->pasteTarget(), QStringLiteral("c1"));
    // Hands the file over directly, without keyboard or clipboard. The bytes are not a picture, so
    // it is the name ending in .png that makes it count as one.
    testsupport::await(page()->modules()->dispatchPaste({ExternalDroppedFile::ofBytes(QStringLiteral("p.png"), "png")}));
    ASSERT_TRUE(waitToast(QStringLiteral("已添加子任务图片（粘贴）")));
    const auto atts = testsupport::await(dao().getTaskAttachments(id));
    ASSERT_EQ(atts.size(), 1);
    // The link is kept in the row, as a list of attachment ids; the attachment itself is stored
    // like any other.
    EXPECT_EQ(rows(id)[0].attIds, QList<qint64> {atts[0].id});
}

// The stored order of the sections reaches this device with pulls and restored backups.
TEST_F(DropPasteTest, ATaskOpensWithTheDefaultOrderWhenTheStoredOrderIsDeeplyNested)
{
    start();
    const QString key = QString::fromLatin1(detailSectionOrderRowKey);
    // Written before the page opens, so the page's first read of the order meets it.
    testsupport::await(dao().putSetting(key,
        QStringLiteral(R"({"order":)") + QString(100'000, QLatin1Char('[')) + QString(100'000, QLatin1Char(']'))
            + QLatin1Char('}')));
    id = addTask(QStringLiteral("收文件"), at(2026, 3, 10, 18));
    openPage(id);
    EXPECT_TRUE(container().read(detailSectionOrderProvider.notifier()).isLoaded());
    // A read of the row after the page's own has come back once the page's has.
    testsupport::await(dao().getSetting(key));
    settle();
    // The default would also show before anything was read, so this proves something only after
    // the wait above.
    EXPECT_EQ(page()->modules()->sectionOrder(), defaultDetailSectionOrder());
    auto *list = scope->findChild<SectionList *>();
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list->slot(QStringLiteral("evidence")), nullptr);
}

TEST_F(DropPasteTest, ReorderingWritesTheWholeOrderOnlyForARealMoveAndNeverAsksForAPush)
{
    openTask();
    auto *modules = page()->modules();
    const QString key = QString::fromLatin1(detailSectionOrderRowKey);
    modules->onReorderItem(1, 1);
    settle(20);
    // The row is still missing altogether. A move to the same place must not even write the
    // default order.
    EXPECT_EQ(testsupport::await(dao().getSetting(key)), std::nullopt);

    // A real drag: the evidence section's title row pressed, moved below the summary, released.
    auto *list = scope->findChild<SectionList *>();
    ASSERT_NE(list, nullptr);
    QWidget *evidence = list->slot(QStringLiteral("evidence"));
    QWidget *summary = list->slot(QStringLiteral("summary"));
    auto *handle = evidence->findChild<SectionDragHandle *>();
    ASSERT_NE(handle, nullptr);
    const QPoint from = handle->rect().center();
    // Both points are mapped to the list, because the handle and the summary have different
    // parents. The distance runs from the middle of the handle to the bottom edge of the summary,
    // which is the last section, so the drop lands at the end.
    const int dy = summary->mapTo(list, summary->rect().bottomLeft()).y() - handle->mapTo(list, from).y();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    // The press alone lifts the section; no movement is needed first.
    ASSERT_NE(list->column()->floatingCopy(), nullptr);
    // Built by hand to look like a move within a drag: no button caused it, but the left one is
    // held.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, dy)), handle->mapToGlobal(QPointF(from + QPoint(0, dy))),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_section_drag"));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, dy));
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::await(dao().getSetting(key)).has_value(); }));
    // All four ids are written, not just the moved one, because a partial list would be read back
    // as the default.
    EXPECT_EQ(*testsupport::await(dao().getSetting(key)),
        QStringLiteral(R"({"v":1,"order":["checklist","partners","summary","evidence"]})"));
    EXPECT_EQ(modules->sectionOrder(), (QStringList {"checklist", "partners", "summary", "evidence"}));
    EXPECT_TRUE(pushes->items.isEmpty());
    // The sections are folded only while one is dragged, so the flag has to be down again after
    // the release.
    EXPECT_FALSE(container().read(sectionDragCollapseProvider));
}

} // namespace
