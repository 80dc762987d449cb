// Smaller parts of the detail: the thumbnail box and the zoom dialog, the title row's hover tip,
// the long press on a checklist row, the stage arrows, a summary edit across a task swap, and the
// sections that come in after the first (their places, Tab order, and a detail closed before).
#include "core/files/platform_fs_native.h"
#include "core/logic/tasks/task_fields.h"
#include "core/logic/tasks/task_stage_store.h"
#include "pages/task_detail/attachment_thumb.h"
#include "pages/task_detail/checklist_row.h"
#include "pages/task_detail/detail_section_order.h"
#include "pages/task_detail/reorder_column.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/stage_bridge.h"
#include "pages/task_detail/stage_tab_bar.h"
#include "pages/task_detail/section_list.h"
#include "pages/task_detail/task_checklist_card.h"
#include "pages/task_detail/task_detail_modules.h"
#include "pages/task_detail/task_work_summary_card.h"

#include "detail_fixture.h"
#include "support/gestures.h"

#include <QBuffer>
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

using namespace detailtest;

namespace {

// The same fixture under another suite name. Some tests here open the full route page, others only
// build the single widget they look at.
struct DetailPartsTest : DetailFixture
{
};

// Fills just the fields these tests read. With the default empty path the attachment has no local
// file, and remoteUrl is left as it is, so a caller who wants a remote copy sets it afterwards.
Attachment attachmentOf(qint64 id, const QString &name, bool image, const QString &path = {})
{
    Attachment a;
    a.id = id;
    a.name = name;
    a.isImage = image;
    a.path = path;
    return a;
}

TEST_F(DetailPartsTest, TheThumbnailShowsThePictureOrAnIcon)
{
    start();
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    {
        // The buffer writes straight into png. The inner block closes it before the bytes are
        // handed on to be stored.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    const QString stored = testsupport::await(storeAttachmentBytes(png, QStringLiteral("p.png")));
    struct Case
    {
        Attachment attachment;
        QString kind;
    };
    // The kind depends on the image flag first and on the file second: a file that is no image
    // gets its icon without any path, while an image whose path leads nowhere gets a kind of its
    // own instead of passing for a plain file.
    const Case cases[] = {
        {attachmentOf(1, QStringLiteral("合同.pdf"), false), QStringLiteral("file")},
        {attachmentOf(2, QStringLiteral("p.png"), true, stored), QStringLiteral("image")},
        {attachmentOf(3, QStringLiteral("gone.png"), true, QStringLiteral("/nowhere/gone.png")), QStringLiteral("image-missing")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AttachmentThumbBox(c.attachment, std::nullopt).shownKind(), c.kind) << c.attachment.name.toStdString();
}

TEST_F(DetailPartsTest, TheZoomDialogOfAFileShowsItsNameAndCloses)
{
    start();
    // The dialog needs a page to open from, so an empty one is put on the navigator first.
    nav->addRoute(QStringLiteral("/"), [](const ui::RouteSettings &) { return new QWidget; });
    nav->pushNamed(QStringLiteral("/"));
    settle();
    // Other tests have the dialogs answered by a prepared reply. Naming this one lets its real
    // widgets be built, which must be arranged before the dialog is asked for.
    dialogs->openForReal(QStringLiteral("ck-zoom-7"), nav);
    // The returned operation ends only when the dialog closes, so it is kept here and awaited
    // after the click on the close button. Awaiting it at once would wait for a click that never
    // comes.
    auto closing = showAttachmentZoomDialog(nav->currentPage(), attachmentOf(7, QStringLiteral("会议纪要.docx"), false), std::nullopt);
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("ck-zoom-close-7")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("ck-zoom-name-7"))->accessibleName(), QStringLiteral("会议纪要.docx"));
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_zoom_dialog"));
    auto *view = find<AttachmentZoomView>(QStringLiteral("ck-zoom-view-7"));
    ASSERT_NE(view, nullptr);
    // A factor of 100 is meant to overshoot: the scale has to stop at kMaxScale exactly.
    view->zoomBy(100, QPointF(10, 10));
    EXPECT_EQ(view->scale(), AttachmentZoomView::kMaxScale);
    click(QStringLiteral("ck-zoom-close-7"));
    testsupport::await(std::move(closing));
    settle();
    EXPECT_EQ(find(QStringLiteral("ck-zoom-close-7")), nullptr);
}

// Makes a one-colour PNG of the given size in memory. Only its dimensions matter to the caller;
// being one colour, even a very large picture stays small once encoded.
QByteArray pngOf(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

TEST_F(DetailPartsTest, TheZoomDialogDecodesAPictureAtTheScreensSizeNotInFull)
{
    start();
    nav->addRoute(QStringLiteral("/"), [](const ui::RouteSettings &) { return new QWidget; });
    nav->pushNamed(QStringLiteral("/"));
    settle();
    // A camera-sized picture, far larger than any screen of the test.
    const QSize full(3000, 2000);
    const QString stored = testsupport::await(storeAttachmentBytes(pngOf(full), QStringLiteral("现场.png")));
    struct Case
    {
        Attachment attachment;
        bool picture;
        QString fallback;
    };
    // The local file is missing but a remote address is set. That is the one difference from the
    // gone.png case, and it changes the fallback icon from insert_drive_file to broken_image.
    Attachment remoteOnly = attachmentOf(10, QStringLiteral("远端.png"), true, QStringLiteral("/nowhere/远端.png"));
    remoteOnly.remoteUrl = QStringLiteral("/api/files/a1b2-c3.png");
    const Case cases[] = {
        {attachmentOf(8, QStringLiteral("现场.png"), true, stored), true, QString()},
        {attachmentOf(9, QStringLiteral("gone.png"), true, QStringLiteral("/nowhere/gone.png")), false,
            QStringLiteral("insert_drive_file")},
        {remoteOnly, false, QStringLiteral("broken_image")},
    };
    for (const Case &c : cases) {
        const QString id = QString::number(c.attachment.id);
        // The names carry the attachment's id, so each round allows and finds its own dialog.
        dialogs->openForReal(QStringLiteral("ck-zoom-") + id, nav);
        auto closing = showAttachmentZoomDialog(nav->currentPage(), c.attachment, QStringLiteral("tok"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("ck-zoom-view-") + id) != nullptr; }));
        auto *view = find<AttachmentZoomView>(QStringLiteral("ck-zoom-view-") + id);
        if (c.picture) {
            // The picture is decoded after the dialog is up, so the view exists for a while
            // without an image.
            ASSERT_TRUE(testsupport::waitUntil([view] { return view->image().has_value(); }));
            const QScreen *screen = view->screen();
            // The limit is counted in device pixels: the screen's logical size times its pixel
            // ratio. On an 800 by 800 screen at ratio 1, the 3000 by 2000 picture would come out
            // near 800 by 533, whose ratio of about 1.501 lies within the tolerance of 1.5. The
            // extra pixel in the bounds allows for rounding.
            const QSize bounds = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
            const QSize decoded = view->image()->size();
            EXPECT_LT(decoded.width(), full.width());
            EXPECT_LE(decoded.width(), bounds.width() + 1);
            EXPECT_LE(decoded.height(), bounds.height() + 1);
            EXPECT_NEAR(double(decoded.width()) / decoded.height(), 1.5, 0.01);
        } else {
            // There is no image to wait for here, so the pending turns are run first and the
            // absence is checked after them.
            settle();
            EXPECT_FALSE(view->image().has_value());
            EXPECT_EQ(view->fallbackIcon(), c.fallback);
        }
        click(QStringLiteral("ck-zoom-close-") + id);
        testsupport::await(std::move(closing));
        settle();
    }
}

TEST_F(DetailPartsTest, HoveringATitleRowShowsTheTipOnlyInsideTheList)
{
    start();
    const qint64 id = addTask(QStringLiteral("提示"), at(2026, 3, 10, 18));
    openPage(id);
    auto *handle = scope->findChild<SectionDragHandle *>();
    ASSERT_NE(handle, nullptr);
    // The event takes the pointer's place in the widget, in the window and on the screen. It lives
    // on the stack, as sendEvent() delivers at once and does not take ownership, so the tip can be
    // checked on the next line.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), handle->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(handle, &enter);
    ASSERT_NE(handle->tip(), nullptr);
    EXPECT_EQ(handle->tip()->accessibleName(), QStringLiteral("拖拽排序"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(handle, &leave);
    EXPECT_EQ(handle->tip(), nullptr);

    // Outside the list the row is only a row.
    SectionDragHandle loose(new QWidget);
    loose.show();
    // The same enter event as before; only the parent differs. This handle has no section list
    // above it, so it makes no tip and tip() stays null.
    QCoreApplication::sendEvent(&loose, &enter);
    EXPECT_EQ(loose.tip(), nullptr);
}

TEST_F(DetailPartsTest, ALongPressOnARowOpensItsMenuAtThePointer)
{
    start();
    const qint64 id = addTask(QStringLiteral("长按"), at(2026, 3, 10, 18));
    setRows(id, {row("c1", "长按我")});
    openPage(id);
    auto *card = scope->findChild<TaskChecklistCard *>();
    ASSERT_TRUE(testsupport::waitUntil([&] { return card->rowWidget("c1"); }));
    // The menu's answer is set before the press, since the menu asks for it as soon as it opens.
    dialogs->answerMenu(QStringLiteral("ck-menu-copy-c1"));
    // The press is held on the test clock that is passed in, so the test doesn't have to wait out
    // the real hold time.
    testsupport::longPress(card->rowWidget("c1"), QPoint(60, 10), &clock);
    ASSERT_TRUE(waitToast(QStringLiteral("已复制该行文字")));
    EXPECT_EQ(dialogs->requests().last().name, QStringLiteral("ck-row-menu"));
}

TEST_F(DetailPartsTest, TheArrowsAreInertAtEitherEnd)
{
    start();
    const qint64 id = addTask(QStringLiteral("箭头"), at(2026, 3, 10, 18));
    const QString key = taskKeyOf(id);
    testsupport::await(enableMultiStages(*db, key));
    auto [record, s2] = testsupport::await(addStage(*db, key, QStringLiteral("阶段2")));
    // The stages were written through the store's functions; this hands the resulting record to
    // the container, so the page opens with two stages and shows the arrows.
    applyStageRecord(container(), key, record);
    openPage(id);
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("stage-prev")) != nullptr; }));
    auto *modules = page()->modules();
    // The click is still delivered at the first stage, but the index stays at 0. The button
    // remains findable there and tells its state through the accessible description.
    click(QStringLiteral("stage-prev"));
    EXPECT_EQ(modules->currentStageIndex(), 0);
    EXPECT_EQ(find(QStringLiteral("stage-prev"))->accessibleDescription(), QStringLiteral("不可用"));
    click(QStringLiteral("stage-next"));
    EXPECT_EQ(modules->currentStageIndex(), 1);
    settle();
    // With two stages, index 1 is the last one. A second click must neither run past the end nor
    // wrap round to 0.
    click(QStringLiteral("stage-next"));
    EXPECT_EQ(modules->currentStageIndex(), 1);
    EXPECT_EQ(find(QStringLiteral("stage-next"))->accessibleDescription(), QStringLiteral("不可用"));
    // A tab is named by its stage's id and not by its position, so the id is taken from the
    // record.
    click(QStringLiteral("stage-tab-") + record.list[0].id);
    EXPECT_EQ(modules->currentStageIndex(), 0);
}

TEST_F(DetailPartsTest, ASwapCommitsAnOpenSummaryEditToItsOwnTask)
{
    start();
    const qint64 id = addTask(QStringLiteral("甲任务"), at(2026, 3, 10, 18));
    const qint64 other = addTask(QStringLiteral("乙任务"), at(2026, 3, 11, 18));
    openPage(id);
    auto *card = scope->findChild<TaskWorkSummaryCard *>();
    card->enterEdit();
    settle();
    // The text is typed but never saved by hand; the swap in the next line is the only thing that
    // can commit it.
    find<QPlainTextEdit>(QStringLiteral("detail-summary-field"))->setPlainText(QStringLiteral("甲的小结"));
    // The card is reused for the other task, so the open edit has to be written under the task it
    // was begun for. Taking the id after the swap would put 甲's summary on 乙, which the checks
    // below rule out.
    page()->modules()->setTask(task(other));
    ASSERT_TRUE(testsupport::waitUntil([&] { return task(id).workSummary == QStringLiteral("甲的小结"); }));
    EXPECT_TRUE(task(other).workSummary.isEmpty());
    EXPECT_FALSE(card->isEditing());
}

} // namespace

namespace {

TEST_F(DetailPartsTest, TheStoredOrderAndTheStoredFieldsAreReadWhenTheDetailOpens)
{
    start();
    const qint64 id = addTask(QStringLiteral("专项"), at(2026, 3, 10, 18), QStringLiteral("会议"));
    const qint64 bare = addTask(QStringLiteral("无专项"), at(2026, 3, 10, 18));
    // Written before the page opens, with summary moved to the front, so the result can't be
    // mistaken for an order that puts evidence first.
    testsupport::await(dao().putSetting(QStringLiteral("sync_kv_detail_section_order"),
        QStringLiteral(R"(["summary","partners","checklist","evidence"])")));
    // 会议地点 goes in before 参会人员, yet the page is expected to list 参会人员 first and 备用 last: the
    // display order does not follow the order of insertion.
    TaskFieldValues values;
    values.insert(QStringLiteral("会议地点"), QStringLiteral("三楼"));
    values.insert(QStringLiteral("参会人员"), QStringLiteral("全体"));
    values.insert(QStringLiteral("备用"), QStringLiteral("x"));
    testsupport::await(saveTaskCustomFields(*db, taskKeyOf(id), values));
    openPage(id);
    // The stored order is read from the database while the page is already up, so the test waits
    // for it to take effect before comparing positions.
    ASSERT_TRUE(testsupport::waitUntil([this] { return page()->modules()->sectionOrder().first() == QStringLiteral("summary"); }));
    // Maps to the scope's coordinates, because y() alone is relative to each widget's own parent
    // and can't be compared across cards.
    auto top = [this](const QString &key) { return find(key)->mapTo(scope.get(), QPoint()).y(); };
    settle();
    EXPECT_LT(top(QStringLiteral("detail-module-summary")), top(QStringLiteral("detail-module-evidence")));
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("detail-custom-fields")) != nullptr; }));
    EXPECT_LT(top(QStringLiteral("detail-cf-参会人员")), top(QStringLiteral("detail-cf-会议地点")));
    EXPECT_LT(top(QStringLiteral("detail-cf-会议地点")), top(QStringLiteral("detail-cf-备用")));

    nav->pushNamed(QStringLiteral("/task-detail"), QVariant::fromValue<qint64>(bare));
    ASSERT_TRUE(testsupport::waitUntil([this] { return scope->findChildren<TaskDetailPage *>().size() == 2; }));
    // Gives the second page time to read its fields, so that their absence means there are none
    // and not that they are still on their way. The search stays inside the last page, as the one
    // below still holds its own block.
    settle(20);
    EXPECT_EQ(scope->findChildren<TaskDetailPage *>().last()->findChild<QWidget *>(QStringLiteral("detail-custom-fields")),
        nullptr);
}

// The Tab stops under root, once in the order Tab visits them and once in the order of the tree.
std::pair<QList<QWidget *>, QList<QWidget *>> tabStops(QWidget *root)
{
    // A stop is a widget below root, not root itself, that takes focus by Tab and isn't hidden
    // anywhere between itself and root. isVisibleTo() leaves out whether root's own parents are
    // shown.
    const auto stop = [root](QWidget *w) {
        return root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(root);
    };
    QList<QWidget *> visited;
    QWidget *top = root->window();
    // The focus chain is a ring through the whole window, so the walk starts at the window and
    // ends when it comes back there; stop() drops what lies outside root.
    for (QWidget *w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain())
        if (stop(w))
            visited << w;
    QList<QWidget *> tree;
    // Takes a widget before its descendants and siblings in child order. It is a std::function
    // because the lambda calls itself, which needs a name it can capture.
    const std::function<void(QWidget *)> walk = [&](QWidget *w) {
        for (QObject *child : w->children())
            if (child->isWidgetType()) {
                auto *c = static_cast<QWidget *>(child);
                if (stop(c))
                    tree << c;
                walk(c);
            }
    };
    walk(root);
    return {visited, tree};
}

TEST_F(DetailPartsTest, TheLaterSectionsComeInTheirPlacesAndTabOrderAndWork)
{
    start();
    const qint64 id = addTask(QStringLiteral("分步打开"), at(2026, 3, 10, 18));
    TaskDetailPage *page = openPage(id);
    const QStringList order = defaultDetailSectionOrder();
    auto *list = page->findChild<SectionList *>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([list] { return list->isComplete(); }));
    QStringList shown;
    for (QWidget *item : list->column()->items()) {
        EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
        shown << item->objectName();
    }
    QStringList expected;
    for (const QString &section : order)
        expected << QStringLiteral("detail-module-") + section;
    EXPECT_EQ(shown, expected);
    // Each card stands under the one before it.
    for (int i = 1; i < list->column()->items().size(); ++i) {
        const QWidget *above = list->column()->items()[i - 1];
        const QWidget *below = list->column()->items()[i];
        // bottom() is the last row inside the card, so cards that touch also pass: one at y 0 with
        // height 100 has its bottom at 99, and the next may start at 100.
        EXPECT_GT(below->y(), above->geometry().bottom()) << below->objectName().toStdString();
    }
    // Tab goes through the sections in their order and on to the action bar, as through cards
    // all made at once.
    const auto [visited, tree] = tabStops(page);
    // Two empty lists would be equal too, so the comparison counts only when there are stops. The
    // check after it makes sure that some of them lie in the section list and not just in the
    // action bar.
    ASSERT_FALSE(visited.isEmpty());
    EXPECT_EQ(visited, tree);
    EXPECT_TRUE(std::any_of(visited.cbegin(), visited.cend(), [list](QWidget *w) { return list->isAncestorOf(w); }));

    // A card made late takes input and writes it as one made at once does.
    auto *field = find<QLineEdit>(QStringLiteral("ck-input-field"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->setText(QStringLiteral("后来的一项"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return texts(rows(id)) == QStringList {QStringLiteral("后来的一项")}; }));
}

TEST_F(DetailPartsTest, ADetailClosedBeforeItsLaterSectionsCameMakesAndWritesNothingMore)
{
    start();
    const qint64 id = addTask(QStringLiteral("开了就关"), at(2026, 3, 10, 18));
    // A copy of the task as stored before any detail is opened; the fields compared at the end
    // must match it after both rounds.
    const Task before = task(id);
    // A page under them, as the first page of the stack is never popped.
    nav->addRoute(QStringLiteral("/under"), [](const ui::RouteSettings &) -> QWidget * { return new QWidget; });
    nav->pushNamed(QStringLiteral("/under"));
    settle();
    // The first round closes the detail before its sections arrive, the second lets them all come
    // and then closes it. Neither may leave a trace in the database.
    for (const bool closeAtOnce : {true, false}) {
        // The flag becomes 1 or 0, so each round registers a route of its own.
        const QString route = QStringLiteral("/modules-") + QString::number(closeAtOnce);
        // Guarded pointers, here and for the list, because the route owns these widgets: they turn
        // null when the pop deletes them, and the test can ask about them without touching freed
        // memory.
        QPointer<QWidget> holder;
        nav->addRoute(route, [this, id, &holder](const ui::RouteSettings &) -> QWidget * {
            holder = new QWidget;
            auto *column = new QVBoxLayout(holder);
            column->addWidget(new TaskDetailModules(task(id), true, holder));
            column->addStretch(1);
            return holder;
        });
        nav->pushNamed(route);
        ASSERT_TRUE(holder);
        QPointer<SectionList> list = holder->findChild<SectionList *>();
        ASSERT_TRUE(list);
        // No turn of the event loop has run since the push, so a slot found here would have been
        // made during construction, which is the work that is meant to be put off.
        EXPECT_TRUE(list->findChildren<SectionSlot *>().isEmpty()) << "no section in the opening turn";
        if (closeAtOnce) {
            ASSERT_TRUE(nav->pop());
            // Runs further turns after the pop, so that section work still queued would show
            // itself now, by a crash or by a write caught below.
            settle(20);
            EXPECT_FALSE(list) << "gone with its route";
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return list->isComplete(); }));
            EXPECT_EQ(list->findChildren<SectionSlot *>().size(), defaultDetailSectionOrder().size());
            nav->pop();
            settle();
        }
    }
    const Task after = task(id);
    EXPECT_EQ(after.checklist, before.checklist);
    EXPECT_EQ(after.workSummary, before.workSummary);
    // An unchanged updatedAt also catches a write that stored the same values again, which the two
    // comparisons before it would miss.
    EXPECT_EQ(after.updatedAt, before.updatedAt);
    // Opening a detail uses the default order without storing it, so the setting must still have
    // no row.
    EXPECT_EQ(testsupport::await(dao().getSetting(QString::fromLatin1(detailSectionOrderRowKey))), std::nullopt);
}

} // namespace
