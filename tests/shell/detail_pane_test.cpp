// The detail pane: each section's title and description, the chosen task with its breadcrumb, a
// task that is gone, the statistics domain action and the backup-import dialog.
#include "pages/modules/module_edit_sheet.h"
#include "shell_fixture.h"

#include "core/models/checklist_item.h"
#include "design_system/components/app_text.h"
#include "pages/settings/desktop_import_section.h"
#include "pages/task_detail/detail_section_order.h"
#include "pages/widgets/calendar/calendar_board.h"
#include "providers/theme_controllers.h"
#include "providers/task_providers.h"

#include "platform/async/spawn.h"

#include "support/scroll_reach.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

using namespace shelltest;
using testsupport::waitUntil;
using Kind = ui::ScriptedDialogService::Kind;

namespace {

struct DetailPaneTest : ShellFixture
{
    QString textOf(const QString &key)
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QStringLiteral("<none>");
    }
    // Sets the section through its notifier, without a click in the side bar, and settles so that
    // the pane can be checked on the next line.
    void choose(DesktopSection section)
    {
        container().read(desktopSectionProvider.notifier()).set(section);
        settle();
    }
};

// Walks through the sections in one running shell, so each row also tests the change from the row
// before. The workbench is not in the table because it keeps the middle column; it is checked at
// the end, when the way back must bring the column in again.
TEST_F(DetailPaneTest, EverySectionShowsItsTitleAndDescription)
{
    startGuest();
    struct Case
    {
        DesktopSection section;
        // Used in failure messages and in the snapshot's name only; no widget is looked up by it.
        const char *key;
        QString title;
        QString description;
    };
    const Case cases[] = {
        {DesktopSection::profile, "profile", QStringLiteral("设置"), QStringLiteral("账号 · 数据 · 通用 · 版本与更新")},
        {DesktopSection::cabinet, "cabinet", QStringLiteral("文件管理"),
            QStringLiteral("目录树 · 三视图文件列表 · 期限提醒 · 右键操作")},
        {DesktopSection::knowledge, "knowledge", QStringLiteral("办公知识库"),
            QStringLiteral("工作中的依据与上级指示来源，自动归集")},
        {DesktopSection::calendar, "calendar", QStringLiteral("日历"),
            QStringLiteral("密度年历 · 点月看概览 · 点日看详情 · 长按快录")},
        {DesktopSection::records, "records", QStringLiteral("记录"),
            QStringLiteral("专项记录 · 会议/外出/用章/物资/公文 · 点行看详情")},
        {DesktopSection::moduleMeeting, "meeting", QStringLiteral("会议"), QStringLiteral("记录台账 · 按时间倒序 · 点行看详情")},
        {DesktopSection::moduleDocument, "document", QStringLiteral("文件收发"),
            QStringLiteral("记录台账 · 按时间倒序 · 点行看详情")},
        {DesktopSection::moduleTrip, "trip", QStringLiteral("外出"), QStringLiteral("记录台账 · 按时间倒序 · 点行看详情")},
        {DesktopSection::moduleSeal, "seal", QStringLiteral("用章"), QStringLiteral("记录台账 · 按时间倒序 · 点行看详情")},
        {DesktopSection::moduleSupply, "supply", QStringLiteral("物资"), QStringLiteral("记录台账 · 按时间倒序 · 点行看详情")},
        {DesktopSection::moduleSchedule, "schedule", QStringLiteral("日程"),
            QStringLiteral("记录台账 · 按时间倒序 · 点行看详情")},
        {DesktopSection::dataStats, "stats", QStringLiteral("统计"), QStringLiteral("指标总览 · 年历热力图 · 新增与完成趋势")},
        {DesktopSection::dataWeekly, "weekly", QStringLiteral("周报生成"),
            QStringLiteral("选范围 → 汇集素材 → 模板成稿 → 公文编辑 → 导出 Word")},
    };
    for (const Case &c : cases) {
        choose(c.section);
        EXPECT_EQ(textOf(QStringLiteral("pane-title")), c.title) << c.key;
        EXPECT_EQ(textOf(QStringLiteral("pane-description")), c.description) << c.key;
        EXPECT_FALSE(has(QStringLiteral("mid-column"))) << c.key;
        // With the column hidden, the restore buttons are there and the middle one is active.
        ASSERT_TRUE(has(QStringLiteral("pane-restore-mid"))) << c.key;
        EXPECT_TRUE(find<VBtn>(QStringLiteral("pane-restore-mid"))->isActive()) << c.key;
        snap(QStringLiteral("desktop-pane-") + QLatin1String(c.key));
    }
    // The last row of the table left the pane on the weekly report, which is not a module section.
    EXPECT_TRUE(has(QStringLiteral("pane-module-add")) == false) << "only module sections have the add button";
    choose(DesktopSection::moduleTrip);
    // Queued before the click, so that the sheet finds its answer waiting and closes by itself.
    dialogs->answerDismiss();
    clickKey(QStringLiteral("pane-module-add"));
    ASSERT_TRUE(waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    ASSERT_FALSE(requestsOf(Kind::BottomSheet).isEmpty());
    EXPECT_EQ(requestsOf(Kind::BottomSheet).last().name, ModuleEditSheet::sheetName);

    choose(DesktopSection::workbench);
    EXPECT_TRUE(has(QStringLiteral("mid-column")));
    EXPECT_FALSE(has(QStringLiteral("pane-restore-toggles")));
    EXPECT_EQ(find<EmptyDetail>(QStringLiteral("empty-detail"))->line(), QStringLiteral("从中间列表选择任务"));
    EXPECT_TRUE(has(QStringLiteral("duty-ledger-card")));
}

// The breadcrumb is made of the status filter's label and the task's name, so a change of filter
// rewrites its first part while the same task stays chosen.
TEST_F(DetailPaneTest, TheBreadcrumbFollowsTheStatusFilterAndABinnedTaskStays)
{
    const qint64 id = addTask(QStringLiteral("起草年度总结"));
    startGuest();
    container().read(desktopSelectedTaskProvider.notifier()).set(id);
    // The task is fetched after it is chosen, so the breadcrumb has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("detail-breadcrumb")); }));
    EXPECT_EQ(textOf(QStringLiteral("detail-breadcrumb")), QStringLiteral("工作台全部  ›  起草年度总结"));
    container().read(taskFilterProvider.notifier()).state = TaskFilter::progress;
    settle();
    EXPECT_EQ(textOf(QStringLiteral("detail-breadcrumb")), QStringLiteral("工作台进行中  ›  起草年度总结"));

    // A soft delete keeps the task's row, so the choice stands. A real delete, as in the test of a
    // task that is gone, clears it.
    testsupport::await(dao().softDeleteTask(id));
    settle();
    EXPECT_TRUE(has(QStringLiteral("detail-breadcrumb"))) << "a binned task stays in the pane";
    EXPECT_EQ(container().read(desktopSelectedTaskProvider), id);

    // Returning to the workbench shows the same task again.
    choose(DesktopSection::calendar);
    choose(DesktopSection::workbench);
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("detail-breadcrumb")); }));
}

// Guards against handing a huge name to the text widgets, where laying it out would stall the
// window. Both the shown text and the accessible name must be cut.
TEST_F(DetailPaneTest, ATenMegabyteNameShowsItsStartInTheBreadcrumbAndHeaderAndNoMore)
{
    // The phrase has 10 characters, which are 28 bytes in UTF-8, and it is repeated 349525 times:
    // about 3.5 million characters, or 9.8 million bytes.
    const QString huge = QString(QStringLiteral("关于年度考核的通知 ")).repeated(10 * 1024 * 1024 / 30);
    const qint64 id = addTask(huge);
    startGuest();
    container().read(desktopSelectedTaskProvider.notifier()).set(id);
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("detail-title-text")); }));
    const QString prefix = QStringLiteral("工作台全部  ›  ");
    struct Case
    {
        const char *key;
        QString before; // what the shown text says ahead of the name
        qsizetype most; // characters of the name shown at most
    };
    for (const Case &c : {Case {"detail-breadcrumb", prefix, 512}, Case {"detail-title-text", QString(), 512}}) {
        auto *text = find<AppText>(QString::fromLatin1(c.key));
        ASSERT_NE(text, nullptr) << c.key;
        const QString shown = text->text();
        ASSERT_TRUE(shown.startsWith(c.before)) << c.key;
        // Takes off what stands ahead of the name, so the checks below count the name's own
        // characters and not the breadcrumb's prefix.
        const QString name = shown.mid(c.before.size());
        // The ellipsis proves that the name was cut. Without it, the rest must be the exact start
        // of the name, so nothing was dropped from the front or the middle.
        EXPECT_TRUE(name.endsWith(QChar(0x2026))) << c.key;
        EXPECT_TRUE(huge.startsWith(name.chopped(1))) << c.key;
        // The lower bound keeps a cut to almost nothing from passing. The upper one is 512
        // characters and one for the ellipsis, 513 in all.
        EXPECT_GE(name.size(), 100) << c.key;
        EXPECT_LE(name.size(), c.most + 1) << c.key;
        // The accessible name is limited as well, since a screen reader is given that text. In the
        // breadcrumb the prefix has 10 characters, so at most 523 are allowed; in the header, at
        // most 513.
        EXPECT_LE(text->accessibleName().size(), c.before.size() + c.most + 1) << c.key;
        EXPECT_FALSE(text->accessibleName().isEmpty()) << c.key;
    }
    for (const auto mode : {AppThemeMode::light, AppThemeMode::dark}) {
        container().read(themeControllerProvider.notifier()).setMode(mode);
        settle();
        snap(QStringLiteral("detail_pane_long_name_1440x900_") + (mode == AppThemeMode::dark ? "dark" : "light"));
    }
}

TEST_F(DetailPaneTest, AChosenTaskThatIsGoneGivesWayToTheEmptyDetail)
{
    const qint64 id = addTask(QStringLiteral("临时任务"));
    startGuest();
    container().read(desktopSelectedTaskProvider.notifier()).set(id);
    // Read straight after the choice, with no settling before it, because the loading line stands
    // only until the task has been fetched.
    EXPECT_EQ(find<EmptyDetail>(QStringLiteral("empty-detail"))->line(), QStringLiteral("加载中…"));
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("detail-breadcrumb")); }));
    // Removes the row itself. Nothing here clears the choice; the test waits until the running
    // shell has done so in answer to the delete.
    testsupport::await(dao().deleteTask(id));
    ASSERT_TRUE(waitUntil([&] { return !container().read(desktopSelectedTaskProvider).has_value(); }));
    settle();
    ASSERT_TRUE(has(QStringLiteral("empty-detail")));
    EXPECT_EQ(find<EmptyDetail>(QStringLiteral("empty-detail"))->line(), QStringLiteral("从中间列表选择任务"));

    // An id no task has: loading first, then the empty detail, never loading for ever.
    container().read(desktopSelectedTaskProvider.notifier()).set(987654);
    // The wait is on the choice and not on the empty detail, because the loading line is shown by
    // that same widget and such a wait would end too early.
    ASSERT_TRUE(waitUntil([&] { return !container().read(desktopSelectedTaskProvider).has_value(); }));
    settle();
    EXPECT_EQ(find<EmptyDetail>(QStringLiteral("empty-detail"))->line(), QStringLiteral("从中间列表选择任务"));
}

// Calls the statistics action directly, one domain after another in the same shell. The meeting
// domain does three things at once: it sets the category filter, goes to the workbench and so
// opens the column that the statistics had folded.
TEST_F(DetailPaneTest, TheMeetingDomainFiltersTheWorkbenchAndOtherDomainsDoLittleOrNothing)
{
    startGuest();
    choose(DesktopSection::dataStats);
    EXPECT_TRUE(layout().midCollapsed);
    _openStatsDomain(container(), QStringLiteral("meeting"));
    settle();
    EXPECT_EQ(container().read(categoryFilterProvider), QStringLiteral("会议"));
    // The filter is also stored under its preference key, so it is not only a state of the running
    // shell.
    EXPECT_EQ(prefs.getString(QString::fromLatin1(taskCategoryFilterPrefKey)), QStringLiteral("会议"));
    EXPECT_EQ(container().read(desktopSectionProvider), DesktopSection::workbench);
    EXPECT_FALSE(layout().midCollapsed);
    ASSERT_TRUE(has(QStringLiteral("desktop-active-chip-category")));
    EXPECT_EQ(find(QStringLiteral("desktop-active-chip-category"))->accessibleName(), QStringLiteral("会议"));

    _openStatsDomain(container(), QStringLiteral("cabinet"));
    EXPECT_EQ(container().read(desktopSectionProvider), DesktopSection::cabinet);
    _openStatsDomain(container(), QStringLiteral("knowledge"));
    EXPECT_EQ(container().read(desktopSectionProvider), DesktopSection::knowledge);
    // The section before was the knowledge base, so an unknown domain must leave exactly that one
    // in place.
    _openStatsDomain(container(), QStringLiteral("recycle"));
    EXPECT_EQ(container().read(desktopSectionProvider), DesktopSection::knowledge) << "any other domain does nothing";
}

TEST_F(DetailPaneTest, TheImportDialogIsNotClosedByItsBarrier)
{
    startGuest();
    // A small route of the test's own carries the import section. The section has the page as its
    // parent, so it is destroyed together with it.
    nav()->addRoute(QStringLiteral("/import-entry"), [](const ui::RouteSettings &) {
        auto *page = new QWidget;
        auto *section = new DesktopImportSection(page);
        section->setGeometry(20, 20, 420, 140);
        return page;
    });
    // Spawned and not awaited, so the test can go on while the page is up.
    async::spawn(nav()->pushNamed(QStringLiteral("/import-entry")), QStringLiteral("[test]"));
    settle();
    // Has to come before the click: this dialog is to be really built on the navigator, since the
    // test needs its widgets, while the other tests only script an answer.
    dialogs->openForReal(QStringLiteral("backup-import-dialog"), nav());
    clickKey(QStringLiteral("desktop-import-entry"));
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("backup-import-page")); }));
    QWidget *host = find(QStringLiteral("backup-import-dialog"));
    ASSERT_NE(host, nullptr);
    // The point lies near the host's top left corner. The page is at most 560 wide, so in the wide
    // window the click lands on the dimmed area beside it.
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    EXPECT_TRUE(has(QStringLiteral("backup-import-page"))) << "a click on the dimmed area leaves it open";
    EXPECT_LE(find(QStringLiteral("backup-import-page"))->width(), 560);
    // The dialog is still open, as it should be, so the test closes it itself.
    nav()->pop();
}

TEST_F(DetailPaneTest, ItsScrollAreasKeepTheAppStylesBarsAndPaintNoBackground)
{
    const qint64 id = addTask(QStringLiteral("报送安全检查材料"));
    startGuest();
    container().read(desktopSelectedTaskProvider.notifier()).set(id);
    settle();
    // An ASSERT inside the lambda leaves only the lambda. A missing scroll area is thus reported
    // as a failure, and the areas after it are still checked.
    auto check = [&](const QString &key) {
        auto *scroll = find<QScrollArea>(key);
        ASSERT_NE(scroll, nullptr) << key.toStdString();
        // A style sheet above the bar would draw it in the sheet's plain fallback look.
        EXPECT_EQ(scroll->verticalScrollBar()->style(), QApplication::style()) << key.toStdString();
        // The viewport and the content lie on top of each other, so either one filling its
        // background would cover what is behind; both have to be checked.
        EXPECT_FALSE(scroll->viewport()->autoFillBackground()) << key.toStdString();
        EXPECT_FALSE(scroll->widget()->autoFillBackground()) << key.toStdString();
    };
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("detail-scroll")); }));
    check(QStringLiteral("detail-scroll"));
    check(QStringLiteral("mid-list-scroll"));
    // The choice is cleared and the section changed, because the plain pane scroll area is looked
    // for in a section's screen and not in the task detail.
    container().read(desktopSelectedTaskProvider.notifier()).set(std::nullopt);
    choose(DesktopSection::knowledge);
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("pane-scroll")); }));
    check(QStringLiteral("pane-scroll"));
}

// Each body the pane takes in, counted as it is added: a tap that changes the section (and with it
// the middle column) builds the new screen once, for the layout it ends in.
struct BodyCounter : QObject
{
    int added = 0;
    // Only watches: it returns false, so the pane still handles the event itself.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(e)->child();
            // Children that are not widgets, such as a layout, are left out, and the restore
            // buttons are not a body.
            if (child->isWidgetType() && !qobject_cast<PaneRestoreToggles *>(child))
                ++added;
        }
        return false;
    }
};

TEST_F(DetailPaneTest, ASectionChangeBuildsTheScreenOnceForTheLayoutItEndsIn)
{
    startGuest();
    auto *pane = find<DesktopDetailPane>(QStringLiteral("detail-pane"));
    ASSERT_NE(pane, nullptr);
    // Installed after the start, so the first screen is not counted. Qt passes over a filter that
    // has been destroyed, so the local counter may go before the pane does.
    BodyCounter counter;
    pane->installEventFilter(&counter);
    struct Step
    {
        const char *entry; // a side bar entry, or nullptr for the middle column's toggle
        const char *screen;
        bool midCollapsed;
    };
    // The order matters, because each step begins in the layout the step before has left. The
    // calendar starts from an open column, the records from a folded one, and the cabinet needs
    // the column opened by hand in between to have something to fold.
    const Step steps[] = {
        {"calendar", "pane-section-calendar", true}, // folds the middle column
        {"records", "pane-section-records", true}, // no change of layout
        {nullptr, "pane-section-records", false}, // the column opened by hand
        {"cabinet", "pane-section-cabinet", true}, // folds it again
        {"workbench", nullptr, false}, // opens it
    };
    for (const Step &step : steps) {
        // Counted anew for each step, so that an extra build in one step cannot be hidden by a
        // missing one in another.
        counter.added = 0;
        if (step.entry)
            clickKey(QStringLiteral("side-entry-") + QLatin1String(step.entry));
        else
            clickKey(QStringLiteral("pane-restore-mid"));
        const std::string label = step.entry ? step.entry : "toggle";
        // Exactly one, so no build fails as well as two. A step that changes both section and
        // column would give two if the screen were first built for the old layout and then again
        // for the new one.
        EXPECT_EQ(counter.added, 1) << label;
        EXPECT_EQ(layout().midCollapsed, step.midCollapsed) << label;
        if (step.screen) {
            EXPECT_TRUE(has(QString::fromLatin1(step.screen))) << label;
        }
        // The restore buttons show exactly when the column is folded away.
        EXPECT_EQ(has(QStringLiteral("pane-restore-mid")), step.midCollapsed) << label;
    }
    // The search goes through all descendants, so the calendar of the first step must have been
    // removed and not just hidden.
    EXPECT_EQ(pane->findChildren<CalendarBoard *>().size(), 0);
}

// What the detail's scroll area does while a task's sections come in, one a turn: each showing or
// hiding of its bar, and each width its content is laid out at.
struct DetailScrollWatch : QObject
{
    int barShown = 0;
    int barHidden = 0;
    // A set, so repeated layouts at one width leave one entry; a second entry means that the cards
    // were narrowed or widened on the way.
    QSet<int> contentWidths;

    // Climbs the given number of parents and returns the scroll area found there. The result is
    // null when the chain is shorter, when the object there is no scroll area, or when it has
    // another name, so that the other scroll areas of the window are not counted.
    static QScrollArea *detailScroll(QObject *o, int up)
    {
        for (int i = 0; i < up && o; ++i)
            o = o->parent();
        auto *scroll = qobject_cast<QScrollArea *>(o);
        return scroll && scroll->objectName() == QLatin1String("detail-scroll") ? scroll : nullptr;
    }
    // Installed on the application, it sees the events of every widget, so each one is matched
    // against the detail's own scroll area. It returns false and holds nothing back.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The bar sits in a holder of the scroll area; the content in its viewport.
        if (e->type() == QEvent::Show || e->type() == QEvent::Hide) {
            // The horizontal bar sits two levels below the scroll area too; comparing with the
            // vertical one keeps it out of the count.
            if (QScrollArea *scroll = detailScroll(o, 2); scroll && o == scroll->verticalScrollBar())
                ++(e->type() == QEvent::Show ? barShown : barHidden);
        } else if (e->type() == QEvent::Resize) {
            if (QScrollArea *scroll = detailScroll(o, 2); scroll && o == scroll->widget())
                contentWidths.insert(static_cast<QWidget *>(o)->width());
        }
        return false;
    }
};

// The detail scrolls exactly as far as its cards reach at the pane's width: a task that fits shows
// no bar and its column fills the pane without a gap; a long one shows the bar and scrolls to the
// end of its last card. The bar shows at most once while the sections come in and never narrows
// or widens the cards.
TEST_F(DetailPaneTest, TheDetailScrollsAsFarAsItsCardsReachAndItsBarDoesNotComeAndGo)
{
    startGuest();
    struct Case
    {
        const char *name;
        int rows; // checklist rows
        int remarkRepeats; // times a sentence is repeated in the remark
        bool scrolls;
    };
    // The amounts are chosen to fall clearly on either side of the window's height: 2 rows and one
    // sentence, against 40 rows and 120 sentences.
    const Case cases[] = {
        {"fits", 2, 1, false},
        {"long", 40, 120, true},
    };
    for (const Case &c : cases) {
        const QString label = QString::fromLatin1(c.name);
        const qint64 id = addTask(QStringLiteral("报送安全检查材料"), TaskStatus::progress, {},
            QStringLiteral("请于周五前报送各科室自查表。").repeated(c.remarkRepeats));
        QList<ChecklistItem> items;
        for (int i = 0; i < c.rows; ++i) {
            ChecklistItem item;
            item.id = QStringLiteral("r") + QString::number(i);
            item.text = QStringLiteral("第%1项 核对材料").arg(i + 1);
            items << item;
        }
        // Saved before the task is chosen, so the checklist is there on the first load and a later
        // arrival does not change the height.
        testsupport::await(dao().saveChecklist(id, items));
        settle();

        // Made anew for each case, so its counts start at zero, and installed before the task is
        // chosen, so that the first showing of the bar is seen.
        DetailScrollWatch watch;
        qApp->installEventFilter(&watch);
        container().read(desktopSelectedTaskProvider.notifier()).set(id);
        const QString last = QStringLiteral("detail-module-") + defaultDetailSectionOrder().last();
        // The sections come in one a turn, so the wait is for all of them; a height measured
        // earlier would be too small.
        ASSERT_TRUE(waitUntil([&] {
            for (const QString &section : defaultDetailSectionOrder())
                if (!has(QStringLiteral("detail-module-") + section))
                    return false;
            return true;
        })) << c.name;
        settle();
        // Leaves time for a late showing or hiding of the bar to be counted before the filter is
        // taken off. The resizing further down must not be counted, which is why the filter goes
        // here.
        QTest::qWait(300);
        settle();
        qApp->removeEventFilter(&watch);

        auto *scroll = find<QScrollArea>(QStringLiteral("detail-scroll"));
        ASSERT_NE(scroll, nullptr) << c.name;
        QWidget *content = scroll->widget();
        QWidget *viewport = scroll->viewport();
        QScrollBar *bar = scroll->verticalScrollBar();
        const int cardsHeight = testsupport::cardsHeight(scroll);
        // Checks the case itself first: if the cards did not fall on the intended side of the
        // viewport's height, the checks below would test the wrong thing.
        EXPECT_EQ(cardsHeight > viewport->height(), c.scrolls) << c.name;
        EXPECT_EQ(bar->isVisible(), c.scrolls) << c.name;
        EXPECT_EQ(watch.barShown, c.scrolls ? 1 : 0) << c.name;
        EXPECT_EQ(watch.barHidden, 0) << c.name;
        // Exactly one width, and the one that holds at the end. A bar that took its room only on
        // appearing would leave two widths here.
        EXPECT_EQ(watch.contentWidths, QSet<int> {viewport->width()}) << c.name;
        EXPECT_EQ(content->width(), viewport->width()) << c.name;
        if (!c.scrolls) {
            // The content is stretched to the viewport although its cards need no more than that
            // height, so there is no gap below and nothing to scroll.
            EXPECT_EQ(content->height(), viewport->height()) << c.name;
            EXPECT_EQ(bar->maximum(), 0) << c.name;
            snap(QStringLiteral("detail_pane_fits_1440x900_light"));
            // A window too low for the cards brings the bar, and taller again takes it away; the
            // cards keep their width throughout.
            const int width = content->width();
            // Low enough for the same cards to overflow. The range must be just the part that does
            // not fit: cards of 700 in a viewport of 400, for example, would give 300.
            resizeWindow(1440, 480);
            EXPECT_TRUE(bar->isVisible()) << c.name;
            EXPECT_EQ(bar->maximum(), testsupport::cardsHeight(scroll) - viewport->height()) << c.name;
            // Also puts the window back for the long case, whose snapshots carry this size in
            // their names.
            resizeWindow(1440, 900);
            EXPECT_FALSE(bar->isVisible()) << c.name;
            EXPECT_EQ(content->height(), viewport->height()) << c.name;
            EXPECT_EQ(content->width(), width) << c.name;
            continue;
        }
        // Here the content is as high as its cards and no higher, so the range ends at the last
        // card and not in empty space.
        EXPECT_EQ(content->height(), cardsHeight) << c.name;
        EXPECT_EQ(bar->maximum(), cardsHeight - viewport->height()) << c.name;
        snap(QStringLiteral("detail_pane_long_top_1440x900_light"));
        // At the end the last card's bottom stands above the column's bottom margin, nothing below.
        QWidget *lastCard = find(last);
        ASSERT_NE(lastCard, nullptr) << c.name;
        // The helper is handed the fixture's settling as a callback. What it returns is compared
        // with the layout's own bottom margin, so a changed margin needs no change here.
        EXPECT_EQ(testsupport::roomBelowAtTheEnd(scroll, lastCard, [&] { settle(); }),
            content->layout()->contentsMargins().bottom())
            << c.name;
        for (const auto mode : {AppThemeMode::light, AppThemeMode::dark}) {
            container().read(themeControllerProvider.notifier()).setMode(mode);
            settle();
            snap(QStringLiteral("detail_pane_long_end_1440x900_") + (mode == AppThemeMode::dark ? "dark" : "light"));
        }
        // The loop ends in the dark theme; a case after this one has to start in the light one, as
        // its snapshots are named.
        container().read(themeControllerProvider.notifier()).setMode(AppThemeMode::light);
        settle();
    }
}

} // namespace
