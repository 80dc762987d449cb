// The ground of the calendar tests: a window with the theme scope and a navigator (and, for the
// board, the state scope over a real database), a manual clock, and small helpers to find, read
// and click widgets by key.
#pragma once

#include "design_system/app_theme.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "pages/widgets/calendar/calendar_card_sheet.h"

#include "platform/async/clock.h"
#include "platform/ui/navigator.h"

#include "platform/ui_test_helpers.h"
#include "support/test_env.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace caltest {

// Runs several passes because handling one event can post another, which a single pass might leave
// in the queue. It does not wait: a timer that is not yet due in real time stays pending.
inline void settle(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

// A null widget fails the test with a fatal assertion, but that only returns from this helper. The
// caller carries on with its next line, so later steps must cope with the click not having
// happened.
inline void clickWidget(QWidget *w)
{
    ASSERT_NE(w, nullptr);
    // The position is in the widget's own coordinates, so it needs no mapping to the window.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
}

// Tries the known text types in turn and falls back to the accessible name. Null passes through
// both casts unharmed and yields "<missing>", so a comparison fails with a readable value instead
// of a crash.
inline QString textOf(QWidget *w)
{
    if (auto *t = qobject_cast<AppText *>(w))
        return t->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    return w ? w->accessibleName() : QStringLiteral("<missing>");
}

// A window of the given size: theme scope, navigator, a plain first page.
struct ThemedWindow
{
    // Declared first because members are destroyed in reverse order: the widgets go first, then
    // the guard that points at this clock, then the clock itself.
    async::ManualClock clock;
    async::ScopedClock clockGuard {&clock};
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    // A child of root, so Qt deletes it with root. The raw pointers in this struct only borrow.
    ThemeScope *theme = new ThemeScope(root.get());
    ui::Navigator *nav = new ui::Navigator;
    // Stays null here; the derived window creates the page and pushes it.
    QWidget *page = nullptr;

    // Builds the tree but neither shows it nor pushes a page, which leaves both to the derived
    // constructor.
    ThemedWindow(QSize size, QDateTime now, bool dark = false)
        : clock(now)
    {
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        theme->setContent(nav);
        root->resize(size);
        // This constructor gives root no layout, so the theme scope is sized by hand to fill the
        // window.
        theme->setGeometry(QRect(QPoint(0, 0), size));
    }

    // Searches by object name below the navigator only and returns null when nothing matches.
    QWidget *find(const QString &key) const { return nav->findChild<QWidget *>(key); }
    QString text(const char *key) const { return textOf(find(QString::fromUtf8(key))); }
    void click(const char *key) const { clickWidget(find(QString::fromUtf8(key))); }
};

struct PickerWindow : ThemedWindow
{
    PickerWindow(QSize size, QDateTime now, bool dark = false)
        : ThemedWindow(size, now, dark)
    {
        // The page is pushed before the window is shown, so open() has a page to start from as
        // soon as the constructor returns.
        page = new QWidget;
        (void)nav->push(page, {QStringLiteral("/"), {}});
        root->show();
        settle();
    }

    // Returns while the picker is still open. The test then works the sheet and reads the answer
    // from the shared outcome, which it can keep after this call ends.
    std::shared_ptr<uitest::Outcome<std::optional<CalendarCardPick>>> open(
        std::optional<QDateTime> initial, bool timed, CalendarCardMode mode)
    {
        auto out = uitest::watch(CalendarCardPicker::show(page, initial, timed, mode));
        settle(10);
        // Spends 20 ms of real time in the event loop, so short real timers can fire; settle()
        // alone would not wait for them.
        QTest::qWait(20);
        return out;
    }

    CalendarCardSheet *sheet() const { return nav->findChild<CalendarCardSheet *>(); }
};

} // namespace caltest

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/duty/duty_roster_store.h"
#include "design_system/components/app_page_background.h"
#include "pages/widgets/calendar/calendar_board.h"
#include "pages/widgets/calendar/module_edit_seam.h"
#include "providers/core_providers.h"

#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"

namespace caltest {

// The board (or the phone page) over a real database, memory preferences, the manual clock and
// scripted dialogs; the module edit sheet's calls are recorded.
struct BoardFixture : ::testing::Test
{
    async::ManualClock clock {QDateTime(QDate(2026, 9, 8), QTime(9, 0))}; // a Tuesday
    // Everything declared below is destroyed before the guard and the clock, so teardown still
    // runs under manual time.
    async::ScopedClock clockGuard {&clock};
    plugins::MemoryPreferencesStore prefs;
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(openAppDatabaseConnection());
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    std::unique_ptr<state::ProviderScope> scope;
    ThemeScope *theme = nullptr;
    ui::Navigator *nav = nullptr;
    // Filled by the hook in call order, one entry for each edit request.
    QList<ModuleEditRequest> edits;
    // Read once inside open(), so a test that wants no scripted dialogs must clear it before that
    // call.
    bool scripted = true;

    BoardFixture()
    {
        // The hook captures this fixture, so it must not stay installed after the fixture is gone;
        // the destructor replaces it with an empty one.
        setModuleEditSheetHookForTesting([this](const ModuleEditRequest &r) { edits.append(r); });
    }
    ~BoardFixture() override
    {
        setModuleEditSheetHookForTesting({});
        // The widgets are torn down here rather than with the members, so the settle() after it
        // can drain leftover events while the database and preferences still exist.
        scope.reset();
        settle();
    }

    // desktop: the board as the desktop shell places it; otherwise the phone page around it.
    void open(bool desktop, QSize size, bool dark = false)
    {
        // Assigning alone would build the new scope before destroying the old one. Resetting first
        // keeps two scopes from sharing the database when open() is called again.
        scope.reset();
        // The overrides hold raw pointers to db and prefs, so both must outlive the scope.
        scope = std::make_unique<state::ProviderScope>(
            std::vector<state::Override> {dbProvider.overrideWithValue(db.get()),
                prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs))});
        theme = new ThemeScope;
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        scope->setContent(theme);
        nav = new ui::Navigator;
        if (scripted)
            nav->setDialogService(dialogs);
        theme->setContent(nav);
        // The builder runs later, when the route is pushed, so it takes desktop by value.
        nav->addRoute(QStringLiteral("/"), [desktop](const ui::RouteSettings &) -> QWidget * {
            if (!desktop)
                return new CalendarPage;
            // The desktop shell's calendar section: the board on the page background.
            auto *inner = new QWidget;
            auto *column = new QVBoxLayout(inner);
            column->setContentsMargins(16, 16, 16, 16);
            column->addWidget(new CalendarBoard(true));
            return new AppPageBackground(inner, false);
        });
        for (const QString &r : {QStringLiteral("/task-detail"), QStringLiteral("/duty-roster")}) {
            // Captures r by value, since the loop's strings are gone by the time a route is built.
            nav->addRoute(r, [r](const ui::RouteSettings &s) -> QWidget * {
                auto *l = new QLabel(r + QLatin1Char(' ') + s.arguments.toString());
                l->setObjectName(QStringLiteral("route-") + r.mid(1));
                return l;
            });
        }
        scope->resize(size);
        scope->show();
        (void)nav->pushNamed(QStringLiteral("/"));
        settle(10);
        // The board may appear only after asynchronous work, so this polls for it; the settle()
        // that follows lets its first updates run.
        waitUntil([this] { return board() != nullptr; });
        settle(10);
    }

    static bool waitUntil(const std::function<bool()> &pred) { return testsupport::waitUntil(pred, 5000); }

    // Unlike find(), this may be called before open() and then returns null.
    CalendarBoard *board() const { return nav ? nav->findChild<CalendarBoard *>() : nullptr; }
    QWidget *find(const QString &key) const { return nav->findChild<QWidget *>(key); }
    QString text(const QString &key) const { return textOf(find(key)); }
    void click(const QString &key)
    {
        QWidget *w = find(key);
        // Streams the key so that a failure names the missing widget.
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // A tap on a month cell counts once the double-tap window has passed.
    void tapCell(const QString &key)
    {
        click(key);
        // Real waiting does not move the manual clock, so the time is advanced by hand, after the
        // click that starts the window.
        clock.advance(300);
        settle();
    }
    void shot(const QString &name)
    {
        // Real time, not the manual clock: Qt's own animations need it to finish before the
        // picture is taken.
        QTest::qWait(320);
        settle(10);
        testsupport::saveScreenshot(scope.get(), name);
    }

    // The first date is derived from the deadline: one of 10 September 09:00 gives 7 September
    // 09:00. The insert is awaited, so the row exists on return.
    qint64 addTask(const QString &name, QDateTime deadline, const QString &category = QStringLiteral("任务"))
    {
        TasksCompanion row = TasksCompanion::insert(
            name, TaskSource::oral, deadline.addDays(-3), deadline, TaskStatus::progress, TaskPriority::mid);
        row.category = category;
        return testsupport::await(db->taskDao().insertTask(row));
    }
    // The record is dated at midnight of the given day, and its detail defaults to an empty JSON
    // object.
    qint64 addRecord(WorkModule module, const QString &title, QDate day, const QString &detail = QStringLiteral("{}"))
    {
        ModuleItemsCompanion row
            = ModuleItemsCompanion::insert(module, title, QDateTime(day, QTime(0, 0)), TaskStatus::progress);
        row.detail = detail;
        return testsupport::await(db->taskDao().insertModuleItem(row));
    }
    // A roster of three rotating members from the anchor, the user bound to the second.
    void storeRoster(QDate anchor, QString selfId = QStringLiteral("m2"))
    {
        DutyRosterData roster = DutyRosterData::empty();
        roster.config.members = {{QStringLiteral("m1"), QStringLiteral("张三")},
            {QStringLiteral("m2"), QStringLiteral("李四")}, {QStringLiteral("m3"), QStringLiteral("王五")}};
        roster.config.anchor = anchor;
        // Must equal one of the ids above for the user to be bound to a member.
        roster.config.selfId = selfId;
        // Uses the store's own key and encoding, so the roster is read back by the normal path.
        testsupport::await(prefs.setString(QString::fromLatin1(DutyRosterStore::kPrefsKey), roster.encode()));
    }
};

} // namespace caltest

namespace caltest {
// Gives -1 for a missing board, so a test can tell that from a day without entries, which gives 0.
inline int calDayCountOf(const CalendarBoard *board, QDate day)
{
    return board ? int(board->entryMap().value(day).size()) : -1;
}
} // namespace caltest
