// The list screens when the store fails under them: with a page of the table they read gone bad in a
// real SQLite file, each shows its error view with the Chinese text and a retry (never its empty
// view, never a count of 0), and after the file is mended the retry reads the rows again.
#include "app_root/app_routes.h"
#include "core/files/owned_folders.h"
#include "core/logic/cabinet/share_in.h"
#include "core/logic/settings/settings_rows.h"
#include "core/models/partner_unit.h"
#include "core/models/task_enums.h"
#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "design_system/components/segmented_chips.h"
#include "pages/records/records_category_sheet.h"
#include "pages/records/records_view.h"
#include "pages/share_in/task_picker_sheet.h"
#include "pages/task_detail/notify_template_sheet.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "providers/share_in_providers.h"

#include "support/damaged_db.h"
#include "support/page_fixture.h"

#include <QPushButton>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <functional>
#include <vector>

namespace {

using testsupport::waitUntil;

// The hour defaults to noon, so a date without one lies well inside its day.
QDateTime at(int y, int mo, int d, int h = 12)
{
    return QDateTime(QDate(y, mo, d), QTime(h, 0));
}

// The int parameter is an index into cases(). The seed, open and count functions of a case get
// this object and work through its helpers, so whatever they need from one step to the next has to
// be kept here.
struct StoreFailureScreens : testsupport::AppPageFixture, testing::WithParamInterface<int>
{
    // The expected texts hang on this date, Tuesday 10 March 2026 at noon: the day view starts on
    // it, and the elapsed workdays of the month are counted up to it.
    StoreFailureScreens()
        : AppPageFixture(at(2026, 3, 10))
    {
    }

    // The task runs from 9 March to 12 March at 17:00, and the calendar cases look for it on the
    // 12th, two days after the fixture's date. The returned id is needed where a widget key or a
    // route contains it.
    qint64 addTask(const QString &name, const QString &category)
    {
        TasksCompanion row = TasksCompanion::insert(
            name, TaskSource::other, at(2026, 3, 9), at(2026, 3, 12, 17), TaskStatus::progress, TaskPriority::mid);
        row.category = category;
        return testsupport::await(dao().insertTask(row));
    }
    // A file of the cabinet kept as a basis, so that the knowledge base collects it too.
    void addFile(const QString &name)
    {
        AttachmentsCompanion row = AttachmentsCompanion::insert(name, QString());
        row.tags = QStringLiteral("[\"依据\"]");
        row.createdAt = clock.now();
        testsupport::await(dao().insertAttachment(row));
    }
    // Reads the text whether or not the widget is visible. Cases that must tell a hidden text from
    // a shown one use shownText() instead.
    QString textOf(const QString &key) const
    {
        auto *text = find<AppText>(key);
        return text ? text->text() : QString();
    }
    // The text of the key while it is shown, else nothing.
    QString shownText(const QString &key) const { return shown(key) ? textOf(key) : QString(); }
    // The name the widget of the key is read out by while it is shown, else nothing.
    QString shownName(const QString &key) const
    {
        QWidget *w = find(key);
        return w && w->isVisible() ? w->accessibleName() : QString();
    }
    // A file staged by the share-in inbox: its copy in the share-in folder and its entry.
    void stageSharedFile()
    {
        QDir().mkpath(ownedfs::shareInDir());
        ShareInItem item;
        item.id = QStringLiteral("in1");
        item.name = QStringLiteral("通知.pdf");
        item.path = QDir(ownedfs::shareInDir()).filePath(QStringLiteral("in1.bin"));
        QFile f(item.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // write() returns the number of bytes it took, 8 for this content, so the entry carries
        // the size of the copy.
        item.size = f.write("%PDF-1.4");
        item.receivedAt = clock.now().toMSecsSinceEpoch();
        testsupport::await(prefs.setString(QString::fromLatin1(kShareInItemsKey), encodeShareInItems({item})));
        // The entry was written straight into the preferences, past the provider, so the provider
        // has to be told to read them again.
        container().read(shareInProvider.notifier()).reload();
        settle();
    }
    // The form of a new task, opened from the task list's add button, and one of its list sheets.
    void openListSheet(const QString &sheet, const QString &manageKey)
    {
        push(routes::tasks);
        // Both sheets are named to the dialogs helper before the clicks that bring them up, since
        // a click made earlier would not open the real sheet.
        dialogs->openForReal(TaskEditSheet::sheetName, nav);
        dialogs->openForReal(sheet, nav);
        click(QStringLiteral("topbar-plus-btn"));
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("p92-more-toggle")); }));
        click(QStringLiteral("p92-more-toggle"));
        ASSERT_TRUE(waitUntil([&] { return shown(manageKey); }));
        // The more area unfolds with a motion of its own.
        QTest::qWait(400);
        settle();
        // The function ends with the click and does not wait for the sheet. The calling test waits
        // for the error view, which is what the sheet has to show.
        click(manageKey);
    }
    // The records page, reached by its tab, and its category sheet opened from it.
    void openRecordsCategorySheet()
    {
        push(routes::tasks);
        dialogs->openForReal(RecordsCategoryManageSheet::sheetName, nav);
        click(QStringLiteral("home-tab-1"));
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("records-cat-manage")); }));
        click(QStringLiteral("records-cat-manage"));
    }
    // The calendar in a view of its own: from the bottom tab on the phone, from the side entry on
    // the desktop.
    void openCalendarView(const QString &view, bool desktop)
    {
        if (desktop) {
            push(routes::tasks);
            click(QStringLiteral("side-entry-calendar"));
        } else {
            push(routes::calendar);
        }
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("cal-seg-") + view); }));
        click(QStringLiteral("cal-seg-") + view);
    }
    // A widget that is not there counts as disabled, so a screen that leaves the field out
    // altogether also gives the second word.
    QString enabledWord(const QString &key, const QString &yes, const QString &no) const
    {
        QWidget *w = find(key);
        return w && w->isEnabled() ? yes : no;
    }
    // The id of the task made by a seed function, for the open and count functions of the same
    // case. The cases are shared constants, so it cannot be stored in them.
    qint64 seeded = 0;
};

} // namespace

namespace {

// The functions run in a fixed order: seed on the good file, open once the page is bad, and count
// twice, first beside the error view and then after the retry.
struct Case
{
    // Used for the test's name with underscores and for the screenshot's with hyphens. It has to
    // be unique and made of letters, digits and spaces, because GoogleTest accepts only letters,
    // digits and underscores and rejects duplicates.
    const char *name;
    // The table whose root page is overwritten. The other tables stay readable, so it has to be
    // the one the screen's list comes from.
    const char *table;
    std::function<void(StoreFailureScreens &)> seed;
    std::function<void(StoreFailureScreens &)> open;
    // Also the start of the retry button's key, which is this key followed by -retry.
    QString errorKey;
    QString text;
    // Left empty for a screen without an empty view to check, and the test then skips both checks
    // on it.
    QString emptyKey;
    // What stands beside the list while it cannot be read, and once it is read again.
    std::function<QString(StoreFailureScreens &)> count;
    QString failedCount;
    QString readCount;
    // The phone window unless a case says otherwise. The desktop calendar cases pass 1440 x 900 to
    // get the side entry and the column beside the grid.
    QSize size {390, 844};
};

// Each screen in a root of its own, so that its reads are the first since the file went bad.
const std::vector<Case> &cases()
{
    auto route = [](const QString &name, QVariant argument = {}) {
        // Name and argument are captured by value, because the returned function outlives this
        // call inside the static list.
        return [name, argument](StoreFailureScreens &f) { f.push(name, argument); };
    };
    auto text = [](const QString &key) { return [key](StoreFailureScreens &f) { return f.textOf(key); }; };
    static const std::vector<Case> all = {
        {"recycle bin", "tasks",
            [](StoreFailureScreens &f) {
                const qint64 id = f.addTask(QStringLiteral("旧的通知"), QStringLiteral("会议"));
                // A soft delete keeps the row in the tasks table and marks it as deleted, so the
                // bin depends on the same table as the task list and gets exactly one entry.
                testsupport::await(f.dao().softDeleteTask(id));
            },
            route(routes::recycleBin), QStringLiteral("recycle-error"), QStringLiteral("读取回收站失败：数据库文件已损坏"),
            QStringLiteral("recycle-empty"),
            [](StoreFailureScreens &f) {
                QWidget *header = f.find(QStringLiteral("recycle-header"));
                return header ? header->accessibleName() : QString();
            },
            QStringLiteral("按删除时间 读取失败"), QStringLiteral("按删除时间 1 条 · 最新删除在前")},
        {"cabinet", "attachments", [](StoreFailureScreens &f) { f.addFile(QStringLiteral("会议通知.pdf")); },
            route(routes::cabinet), QStringLiteral("cabinet-error"), QStringLiteral("读取文件失败：数据库文件已损坏"),
            QStringLiteral("cabinet-empty"), text(QStringLiteral("cabinet-count")), QStringLiteral("读取失败"),
            QStringLiteral("共 1 份")},
        {"knowledge", "attachments", [](StoreFailureScreens &f) { f.addFile(QStringLiteral("会议通知.pdf")); },
            route(routes::knowledge), QStringLiteral("kview-error"), QStringLiteral("读取附件失败：数据库文件已损坏"),
            QStringLiteral("kview-empty"), text(QStringLiteral("kview-count")), QStringLiteral("按时间倒序 · 读取失败"),
            QStringLiteral("按时间倒序 · 1 份")},
        {"module list", "module_items",
            [](StoreFailureScreens &f) { f.addRecord(WorkModule::meeting, QStringLiteral("周例会"), at(2026, 3, 9)); },
            route(routes::module, QVariant::fromValue(WorkModule::meeting)), QStringLiteral("module-list-error"),
            QStringLiteral("读取记录失败：数据库文件已损坏"), QStringLiteral("module-empty"),
            text(QStringLiteral("module-count")), QStringLiteral("读取失败"), QStringLiteral("共 1 条")},
        {"records", "tasks", [](StoreFailureScreens &f) { f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议")); },
            [](StoreFailureScreens &f) {
                // The view is pushed directly as a widget under a route name of the test's own, so
                // the records page is alone on its route without the home tabs around it.
                f.nav->push(new RecordsView(false), {QStringLiteral("/records-under-test"), {}});
                f.settle();
            },
            QStringLiteral("records-error"), QStringLiteral("读取记录失败：数据库文件已损坏"), QStringLiteral("records-empty"),
            [](StoreFailureScreens &f) {
                // The chips count the tasks of each category; "会议" is the first.
                auto *view = f.scope->findChild<RecordsView *>();
                // An empty text matches neither expected value, so a missing view or chip row
                // fails the check instead of passing as unread.
                if (!view || view->chips()->items().isEmpty())
                    return QString();
                const ChipItem first = view->chips()->items().first();
                // The number is added only when the chip says it was counted. A count of 0 shown
                // for an unreadable table would give 会议 0, while the failed state must give 会议
                // alone.
                return first.counted ? first.label + QLatin1Char(' ') + QString::number(first.count) : first.label;
            },
            QStringLiteral("会议"), QStringLiteral("会议 1")},
        {"search sheet", "tasks", [](StoreFailureScreens &f) { f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议")); },
            [](StoreFailureScreens &f) {
                f.push(routes::tasks);
                f.dialogs->openForReal(QStringLiteral("global-search-sheet"), f.nav);
                f.click(QStringLiteral("topbar-search-btn"));
            },
            QStringLiteral("global-search-error"), QStringLiteral("读取任务失败：数据库文件已损坏"),
            QStringLiteral("global-search-empty-state"), text(QStringLiteral("global-search-total")),
            QStringLiteral("读取失败"), QStringLiteral("1 项")},
        {"share in task picker", "tasks",
            [](StoreFailureScreens &f) {
                // The picker names its rows by task id, so the count function needs this id to
                // build the key share-in-task- plus the number.
                f.seeded = f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议"));
                f.stageSharedFile();
            },
            [](StoreFailureScreens &f) {
                f.push(routes::shareIn);
                f.dialogs->openForReal(TaskPickerSheet::sheetName, f.nav);
                // The key ends in in1, the id that stageSharedFile() gave the entry. Without that
                // entry the page would have no button to open the picker from.
                f.click(QStringLiteral("share-in-attach-in1"));
            },
            QStringLiteral("share-in-task-error"), QStringLiteral("读取任务失败：数据库文件已损坏"),
            QStringLiteral("share-in-task-none"),
            [](StoreFailureScreens &f) { return f.shownName(QStringLiteral("share-in-task-") + QString::number(f.seeded)); },
            QString(), QStringLiteral("周例会筹备")},
        {"notify templates", "app_settings",
            [](StoreFailureScreens &f) {
                f.seeded = f.addTask(QStringLiteral("防汛检查"), QStringLiteral("会议"));
                PartnerUnit unit;
                unit.name = QStringLiteral("宣传股");
                // The partner is saved with the task and not in app_settings, so the damage to
                // that table leaves it alone. It is not part of the template either, whose one
                // unit gives the 1 家单位 expected after the retry.
                testsupport::await(f.dao().savePartners(f.seeded, {unit}));
                NotifyTemplate t;
                t.id = QStringLiteral("nt1");
                t.name = QStringLiteral("防汛");
                t.units = {NotifyTemplateUnit {QStringLiteral("水利站"), QString()}};
                testsupport::await(settingsrows::saveNotifyTemplates(f.dao(), {t}));
            },
            [](StoreFailureScreens &f) {
                f.push(routes::taskDetail, QVariant::fromValue(f.seeded));
                f.dialogs->openForReal(NotifyTemplateSheet::sheetName, f.nav);
                // The detail page loads before its entry can be clicked. A failed ASSERT leaves
                // only this lambda, and the test then fails as well while waiting for the error
                // view.
                ASSERT_TRUE(waitUntil([&] { return f.shown(QStringLiteral("partners-template-entry")); }));
                f.click(QStringLiteral("partners-template-entry"));
            },
            QStringLiteral("ntpl-error"), QStringLiteral("读取模板失败：数据库文件已损坏"), QStringLiteral("ntpl-empty"),
            [](StoreFailureScreens &f) { return f.shownName(QStringLiteral("ntpl-name-nt1")); }, QString(),
            QStringLiteral("防汛  1 家单位")},
        {"category sheet", "app_settings",
            [](StoreFailureScreens &f) {
                testsupport::await(settingsrows::saveCustomCategories(
                    f.dao(), {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("接待")}));
            },
            [](StoreFailureScreens &f) {
                f.openListSheet(QStringLiteral("category-manage-sheet"), QStringLiteral("edit-cat-manage"));
            },
            QStringLiteral("cat-error"), QStringLiteral("读取类目失败：数据库文件已损坏"),
            QString(),
            // Neither the built-in list in place of the stored one nor the stored one.
            [](StoreFailureScreens &f) -> QString {
                // Two rows are asked for, with a bar between them. The failed state gives the bar
                // alone, so a fallback list with either name would show, and after the retry the
                // text is 任务|接待.
                return f.shownName(QStringLiteral("cat-row-任务")) + QLatin1Char('|') + f.shownName(QStringLiteral("cat-row-接待"));
            },
            QStringLiteral("|"), QStringLiteral("任务|接待")},
        {"department sheet", "app_settings",
            [](StoreFailureScreens &f) { testsupport::await(settingsrows::saveDepartments(f.dao(), {QStringLiteral("党政办")})); },
            [](StoreFailureScreens &f) {
                f.openListSheet(QStringLiteral("department-manage-sheet"), QStringLiteral("edit-dept-manage"));
            },
            QStringLiteral("dept-error"), QStringLiteral("读取科室失败：数据库文件已损坏"), QStringLiteral("dept-empty-hint"),
            // Nothing is added to a list that could not be read: it would be saved without the names it holds.
            [](StoreFailureScreens &f) -> QString {
                QWidget *field = f.find(QStringLiteral("dept-add-field"));
                // The two halves change together: unread gives no row and 不可新增, read gives the
                // stored name and 可新增.
                return f.shownName(QStringLiteral("dept-row-党政办")) + QLatin1Char('|')
                    + (field && field->isEnabled() ? QStringLiteral("可新增") : QStringLiteral("不可新增"));
            },
            QStringLiteral("|不可新增"), QStringLiteral("党政办|可新增")},
        {"phone file view", "attachments", [](StoreFailureScreens &f) { f.addFile(QStringLiteral("会议通知.pdf")); },
            [](StoreFailureScreens &f) {
                f.push(routes::tasks);
                f.click(QStringLiteral("home-tab-1"));
                // The file view is a segment of the records tab, so the tab has to be opened
                // before the segment can be clicked.
                f.click(QStringLiteral("records-seg-files"));
            },
            QStringLiteral("fm-records-error"), QStringLiteral("读取文件失败：数据库文件已损坏"), QStringLiteral("fm-empty"),
            [](StoreFailureScreens &f) { return f.shownText(QStringLiteral("fm-section-files")); }, QString(),
            QStringLiteral("📄 文件（1）")},
        {"weekly", "tasks", [](StoreFailureScreens &f) { f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议")); },
            route(routes::weekly), QStringLiteral("weekly-error"), QStringLiteral("读取任务失败：数据库文件已损坏"),
            QString(),
            // No count of the material, and no draft made of none.
            [](StoreFailureScreens &f) -> QString {
                QWidget *generate = f.find(QStringLiteral("weekly-generate-btn"));
                // The total has to be hidden and not 0, and the button has to be off. After the
                // retry the one seeded task gives 圈内素材 1 条 and turns the button on.
                return f.shownText(QStringLiteral("weekly-cat-total")) + QLatin1Char('|')
                    + (generate && generate->isEnabled() ? QStringLiteral("可生成") : QStringLiteral("不可生成"));
            },
            QStringLiteral("|不可生成"), QStringLiteral("圈内素材 1 条|可生成")},
        {"phone calendar day", "tasks",
            [](StoreFailureScreens &f) { f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议")); },
            [](StoreFailureScreens &f) {
                f.push(routes::calendar);
                f.click(QStringLiteral("cal-seg-日"));
                // The day view starts on the fixture's date, so two steps forward lead from the
                // 10th to 12 March, the day the seeded task is due.
                f.click(QStringLiteral("cal-nav-next"));
                f.click(QStringLiteral("cal-nav-next"));
            },
            QStringLiteral("cal-day-error"), QStringLiteral("读取日程失败：数据库文件已损坏"), QStringLiteral("cal-day-empty"),
            // The day's list and the count under the period's title.
            [](StoreFailureScreens &f) -> QString {
                return f.shownName(QStringLiteral("cal-day-header")) + QStringLiteral(" | ")
                    + f.shownText(QStringLiteral("cal-period-subtitle"));
            },
            QStringLiteral("当日安排  03-12 周四 · 读取失败 | 丙午年正月廿四 · 读取失败"),
            QStringLiteral("当日安排  03-12 周四 · 1 项 | 丙午年正月廿四 · 1 项")},
        {"phone task list", "tasks",
            [](StoreFailureScreens &f) {
                // Due today: counted on the today bar.
                TasksCompanion row = TasksCompanion::insert(QStringLiteral("报送材料"), TaskSource::other,
                    at(2026, 3, 9), at(2026, 3, 10, 18), TaskStatus::progress, TaskPriority::mid);
                // addTask() is not used here, as its task is due on the 12th. This one is due at
                // 18:00 on the fixture's own day, and so counts on the today bar as well as in the
                // list below it.
                testsupport::await(f.dao().insertTask(row));
            },
            route(routes::tasks), QStringLiteral("tasks-error"), QStringLiteral("读取任务失败：数据库文件已损坏"),
            QStringLiteral("tasks-empty"),
            // The today bar over the list and the list's own header.
            [](StoreFailureScreens &f) -> QString {
                // Both figures come from the same table, so both must say that the read failed.
                // One of them still showing a number would break the comparison.
                return f.shownName(QStringLiteral("home-today-count")) + QStringLiteral(" | ")
                    + f.shownName(QStringLiteral("tasks-section-header"));
            },
            QStringLiteral("今日待办 读取失败 | 按节点分组 读取失败"), QStringLiteral("今日待办 1 件 | 按节点分组 1 条")},
        {"records category sheet", "app_settings",
            [](StoreFailureScreens &f) {
                testsupport::await(settingsrows::saveCustomCategories(
                    f.dao(), {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("接待")}));
            },
            [](StoreFailureScreens &f) { f.openRecordsCategorySheet(); },
            QStringLiteral("records-cat-error"), QStringLiteral("读取类目失败：数据库文件已损坏"), QString(),
            // Neither the built-in list in place of the stored one nor a name added to it.
            [](StoreFailureScreens &f) -> QString {
                // Three parts: a row that is also in the fallback list, one from the stored list,
                // and whether a name can be added. Adding to an unread list would store it without
                // the names it already holds.
                return f.shownName(QStringLiteral("records-cat-row-任务")) + QLatin1Char('|')
                    + f.shownName(QStringLiteral("records-cat-row-接待")) + QLatin1Char('|')
                    + f.enabledWord(QStringLiteral("records-cat-add-field"), QStringLiteral("可新增"), QStringLiteral("不可新增"));
            },
            QStringLiteral("||不可新增"), QStringLiteral("任务|接待|可新增")},
        {"records category counts", "tasks",
            [](StoreFailureScreens &f) {
                // The categories lie in app_settings, which stays good in this case. Only the
                // tasks behind the counts are unreadable, so the sheet shows the same error view
                // as in the case before but with the text about tasks.
                testsupport::await(settingsrows::saveCustomCategories(
                    f.dao(), {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("接待")}));
                f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议"));
            },
            [](StoreFailureScreens &f) { f.openRecordsCategorySheet(); },
            QStringLiteral("records-cat-error"), QStringLiteral("读取任务失败：数据库文件已损坏"), QString(),
            // No count of none, and so no removal of a category that holds tasks.
            [](StoreFailureScreens &f) -> QString {
                // The delete button is named after its category, so a hidden one gives nothing.
                // With the tasks read again the one seeded task gives 1 条|删除会议|可新增.
                return f.shownText(QStringLiteral("records-cat-count-会议")) + QLatin1Char('|')
                    + f.shownName(QStringLiteral("records-cat-del-会议")) + QLatin1Char('|')
                    + f.enabledWord(QStringLiteral("records-cat-add-field"), QStringLiteral("可新增"), QStringLiteral("不可新增"));
            },
            QStringLiteral("||不可新增"), QStringLiteral("1 条|删除会议|可新增")},
        {"phone calendar week", "tasks",
            [](StoreFailureScreens &f) { f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议")); },
            [](StoreFailureScreens &f) { f.openCalendarView(QStringLiteral("周"), false); },
            QStringLiteral("cal-week-error"), QStringLiteral("读取日程失败：数据库文件已损坏"), QString(),
            // The week's figure, and no day card calling the day free.
            [](StoreFailureScreens &f) -> QString {
                // The card's key holds the month and day of the due date, 3-12. In the failed
                // state the card is hidden, so the text ends right after the separator.
                return f.shownText(QStringLiteral("cal-week-hint")) + QStringLiteral(" | ")
                    + f.shownName(QStringLiteral("cal-week-card-3-12"));
            },
            QStringLiteral("本周 读取失败 · 点日卡下钻当日时间线 | "),
            QStringLiteral("本周共 1 项 · 点日卡下钻当日时间线 | 3月12日 1 项")},
        {"phone calendar month", "tasks",
            [](StoreFailureScreens &f) { f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议")); },
            [](StoreFailureScreens &f) { f.openCalendarView(QStringLiteral("月"), false); },
            QStringLiteral("cal-month-error"), QStringLiteral("读取日程失败：数据库文件已损坏"), QString(),
            [](StoreFailureScreens &f) { return f.shownText(QStringLiteral("cal-workday-summary")); },
            QStringLiteral("本月 读取失败 · 应上 22 天班 · 已过 7 天"),
            QStringLiteral("本月 1 项 · 最忙 3-12（1 项） · 应上 22 天班 · 已过 7 天")},
        {"phone calendar year", "tasks",
            [](StoreFailureScreens &f) { f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议")); },
            [](StoreFailureScreens &f) { f.openCalendarView(QStringLiteral("年"), false); },
            QStringLiteral("cal-year-error"), QStringLiteral("读取日程失败：数据库文件已损坏"), QString(),
            // The year's figures under its title and at its foot, and no month card of empty squares.
            [](StoreFailureScreens &f) -> QString {
                // The last part is the pill of March, the month of the seeded task. It has to be
                // hidden while the year is unreadable, and shows 1 项 afterwards.
                return f.shownText(QStringLiteral("cal-period-subtitle")) + QStringLiteral(" | ")
                    + f.shownText(QStringLiteral("cal-year-foot")) + QStringLiteral(" | ")
                    + f.shownName(QStringLiteral("cal-year-pill-3"));
            },
            QStringLiteral("读取失败 · 密度热力总览 | 2026 年 读取失败 · 点月份名→月 · 点日期→日 | "),
            QStringLiteral("共 1 项 · 密度热力总览 | 2026 年共 1 项 · 最忙月 3 月（1 项）· 点月份名→月 · 点日期→日 | 1 项")},
        {"desktop calendar month", "tasks",
            [](StoreFailureScreens &f) { f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议")); },
            [](StoreFailureScreens &f) { f.openCalendarView(QStringLiteral("月"), true); },
            QStringLiteral("cal-month-error"), QStringLiteral("读取日程失败：数据库文件已损坏"), QString(),
            // The grid's footer, then the month overview beside it: its line, its figure of the
            // month's entries, and the error view in place of its day cards.
            [](StoreFailureScreens &f) -> QString {
                // The workday figures do not come from the store and stay right in the failed
                // state. March 2026 starts on a Sunday and has 22 weekdays, and up to Tuesday the
                // 10th there are 7 of them: the 2nd to the 6th, the 9th and the 10th.
                return f.shownText(QStringLiteral("cal-workday-summary")) + QStringLiteral(" | ")
                    + f.shownText(QStringLiteral("cal-drill-subtitle")) + QStringLiteral(" | ")
                    + f.shownName(QStringLiteral("cal-drill-stat-s")) + QStringLiteral(" | ")
                    + (f.shown(QStringLiteral("cal-drill-month-error")) ? QStringLiteral("读取失败") : QString())
                    + f.shownName(QStringLiteral("cal-drill-day-3-12"));
            },
            QStringLiteral("本月 读取失败 · 应上 22 天班 · 已过 7 天 · 点日期→右栏日详情 | 2026 年 · 读取失败 | 本月事项 读取失败 | 读取失败"),
            QStringLiteral("本月 1 项 · 最忙 3-12（1 项） · 应上 22 天班 · 已过 7 天 · 点日期→右栏日详情 | 2026 年 · 1 项 / 1 "
                           "个有事日 | 1 本月事项 | 3-12 周四 · 廿四 1 项 17:00 周例会筹备"),
            QSize(1440, 900)},
        {"desktop calendar drill", "tasks",
            [](StoreFailureScreens &f) { f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议")); },
            [](StoreFailureScreens &f) {
                f.push(routes::tasks);
                f.click(QStringLiteral("side-entry-calendar"));
                f.click(QStringLiteral("cal-seg-日"));
                f.click(QStringLiteral("cal-nav-next"));
                // As on the phone, the second step reaches Thursday 12 March, and the column
                // beside the grid follows the chosen day.
                f.click(QStringLiteral("cal-nav-next"));
            },
            QStringLiteral("cal-drill-error"), QStringLiteral("读取日程失败：数据库文件已损坏"), QString(),
            [](StoreFailureScreens &f) { return f.shownText(QStringLiteral("cal-drill-subtitle")); },
            QStringLiteral("周四 · 读取失败"), QStringLiteral("周四 · 1 项"), QSize(1440, 900)},
    };
    return all;
}

} // namespace

// The damage is done between seeding and opening, so the rows exist on disk and the screen's own
// read is what fails. The retry then has to bring the same rows back without the screen being
// opened again.
TEST_P(StoreFailureScreens, AListWhoseTableWentBadSaysSoAndItsRetryReadsAgain)
{
    const Case &c = cases().at(GetParam());
    start(c.size);
    {
        c.seed(*this);
        const QString path = db->executor().path();
        // A database in memory has no path, and then there would be no file page to damage.
        ASSERT_FALSE(path.isEmpty());
        // The file is closed, the table's first page goes bad, and the next read opens it again.
        db->executor().close();
        // The page number is looked up by table name in the file, because where a table starts
        // depends on the order in which the schema was created.
        const int page = testsupport::rootPageOf(path, QString::fromLatin1(c.table));
        // The old bytes are kept, as they are what mends the file further down.
        const QByteArray good = testsupport::overwritePage(path, page);

        c.open(*this);
        ASSERT_TRUE(waitUntil([&] { return shown(c.errorKey); }));
        auto *error = find<ListErrorState>(c.errorKey);
        // Stops the test here if the key belongs to a widget of another class, since the next line
        // reads the text through this pointer.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text(), c.text);
        if (!c.emptyKey.isEmpty()) {
            EXPECT_FALSE(shown(c.emptyKey)) << "rows that could not be read are not missing";
        }
        EXPECT_EQ(c.count(*this), c.failedCount);
        // Once the motion of the way there is over.
        shot(QStringLiteral("read-error-") + QString::fromLatin1(c.name).replace(u' ', u'-'));

        testsupport::writePage(path, page, good);
        // Closing drops the connection together with the pages it has cached, so the retry opens
        // the file anew and reads the mended page. The page has to be written back before the
        // retry is clicked, or the same error would return.
        db->executor().close();
        auto *retry = find<QPushButton>(c.errorKey + QStringLiteral("-retry"));
        ASSERT_NE(retry, nullptr);
        QTest::mouseClick(retry, Qt::LeftButton);
        // The error view can go before the new rows have arrived, so the wait asks for both: the
        // view gone and the count at its final text. On a timeout the message shows the count
        // reached so far.
        ASSERT_TRUE(waitUntil([&] { return !shown(c.errorKey) && c.count(*this) == c.readCount; }))
            << c.count(*this).toStdString();
        if (!c.emptyKey.isEmpty()) {
            // Checked once more after the rows are back, as an empty view could also appear in the
            // place of the error view.
            EXPECT_FALSE(shown(c.emptyKey));
        }
    }
}

// Range leaves out its upper end, so the indexes run from 0 to size - 1 and a new entry in cases()
// becomes a test without further changes here.
INSTANTIATE_TEST_SUITE_P(Screens, StoreFailureScreens, testing::Range(0, int(cases().size())),
    [](const testing::TestParamInfo<int> &info) {
        std::string name = cases().at(info.param).name;
        // Spaces are not allowed in a test name, so recycle bin becomes recycle_bin.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

namespace {

// The error views drawn at both window sizes, light and dark.
struct Look
{
    const char *caseName;
    QSize size;
};

const std::vector<Look> &looks()
{
    // The calendar cases appear at one size each, because their open functions take the way of one
    // layout: the desktop ones click the side entry, the phone ones do not. The weekly page and
    // the task picker are reached the same way at both sizes.
    static const std::vector<Look> all = {
        {"weekly", {1440, 900}},
        {"weekly", {390, 844}},
        {"share in task picker", {1440, 900}},
        {"share in task picker", {390, 844}},
        {"desktop calendar drill", {1440, 900}},
        {"phone calendar day", {390, 844}},
        {"desktop calendar month", {1440, 900}},
        {"phone calendar month", {390, 844}},
    };
    return all;
}

// The names are compared as std::string, since comparing two const char pointers would compare
// addresses. A name without a case throws, which fails the test at once instead of drawing some
// other screen.
const Case &caseNamed(const char *name)
{
    for (const Case &c : cases())
        if (std::string(c.name) == name)
            return c;
    throw std::invalid_argument(name);
}

// The width keeps two looks of one case apart: weekly gives weekly-1440 and weekly-390. The result
// serves the screenshots as it is and the test names after its hyphens are replaced.
std::string lookName(const Look &look)
{
    std::string name = look.caseName;
    std::replace(name.begin(), name.end(), ' ', '-');
    return name + "-" + std::to_string(look.size.width());
}

// A type of its own gives these tests their own index range. In the parent's suite they would run
// with the indexes of cases(), which go beyond the end of looks().
struct StoreFailureLooks : StoreFailureScreens
{
};

} // namespace

TEST_P(StoreFailureLooks, TheErrorViewIsDrawnInBothThemes)
{
    const Look &look = looks().at(GetParam());
    const Case &c = caseNamed(look.caseName);
    start(look.size);
    c.seed(*this);
    const QString path = db->executor().path();
    db->executor().close();
    // The old page is not kept here, because this test draws the error view and never retries. The
    // inner call runs first, so the page number is found while the file is still good.
    testsupport::overwritePage(path, testsupport::rootPageOf(path, QString::fromLatin1(c.table)));
    c.open(*this);
    ASSERT_TRUE(waitUntil([&] { return shown(c.errorKey); }));
    const QString name = QStringLiteral("read-error-") + QString::fromStdString(lookName(look));
    shot(name + QStringLiteral("-light"));
    setDark(true);
    // The theme changes under the open view, and the error has to remain in place for the dark
    // picture to show the same state as the light one.
    ASSERT_TRUE(shown(c.errorKey));
    shot(name + QStringLiteral("-dark"));
}

INSTANTIATE_TEST_SUITE_P(Screens, StoreFailureLooks, testing::Range(0, int(looks().size())),
    [](const testing::TestParamInfo<int> &info) {
        std::string name = lookName(looks().at(info.param));
        // The same names as the screenshots, with underscores for the test runner:
        // share-in-task-picker-390 becomes share_in_task_picker_390.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });
