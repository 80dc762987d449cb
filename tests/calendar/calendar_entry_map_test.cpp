// The calendar's entry map as a worker makes it, over a real database: for a table of stores it
// equals the map built one entry at a time on this thread (the same entries in the same order on
// every day), and while writes follow one another no older map reaches a listener after a newer
// one.
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/calendar/calendar_entry_map.h"
#include "core/logic/duty/duty_roster_store.h"
#include "core/models/enum_names.h"
#include "core/utils/date_util.h"
#include "providers/calendar_providers.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/duty_providers.h"
#include "providers/task_providers.h"

#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/state/state.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A task to be stored by addTask. One in the recycle bin is inserted and then soft-deleted, and
// the map must leave it out.
struct TaskRow
{
    QString name;
    QDateTime deadline;
    bool inRecycleBin = false;
};

// A schedule or duty record for addRecord. The detail is stored as the raw text given here, so a
// case can hand in malformed JSON.
struct RecordRow
{
    WorkModule module;
    QString title;
    QDate day;
    QString detail;
};

// What one case puts into the store, and the key it asks the map for. The year bounds the rota
// alone: a task of another year stays in the map, as the one of 1 January 2027 does in a 2026
// case.
struct Case
{
    const char *name;
    QList<TaskRow> tasks;
    QList<RecordRow> records;
    bool withRoster = false;
    bool dutyEnabled = false;
    int year = 2026;
};

QDateTime at(int y, int m, int d, int h, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// The map as the rule reads, one entry after another: each task under its deadline's day, then each
// schedule record and each duty record under its date, then the rota's day of every date of the year.
MonthEntryMap entryByEntry(const QList<Task> &tasks, const QList<ModuleItem> &schedule, const QList<ModuleItem> &duty,
    const DutyRosterData &roster, int year)
{
    // The order of the appends is part of the result, since the test compares the lists of a day
    // element by element: tasks, schedule, duty, rota.
    MonthEntryMap map;
    for (const Task &t : tasks) {
        DayEntry e;
        e.kind = DayEntryKind::task;
        e.refId = t.id;
        e.title = t.name;
        e.time = t.deadline;
        e.subtitle = enumLabel(t.status);
        e.category = t.category;
        map[localDate(t.deadline)].append(e);
    }
    for (const auto &[kind, records] :
        {std::pair {DayEntryKind::schedule, schedule}, std::pair {DayEntryKind::duty, duty}}) {
        for (const ModuleItem &r : records) {
            DayEntry e;
            e.kind = kind;
            e.refId = r.id;
            e.title = r.title;
            e.time = scheduleStartAt(r);
            e.subtitle = agendaSubtitle(r);
            e.endText = moduleDetailField(r, "end").value_or(QString());
            map[localDate(r.date)].append(e);
        }
    }
    QList<QDate> days;
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
        days.append(d);
    const QMap<QDate, DayEntry> rota = engineDutyEntryMap(roster, days);
    for (auto it = rota.cbegin(); it != rota.cend(); ++it)
        map[it.key()].append(it.value());
    return map;
}

// One case's storage and the provider container over it. Members are destroyed in reverse order,
// and the order here depends on that: the container holds plain pointers to db and prefs and so
// must go first, and the database must close before its temporary directory is removed. dir also
// has to stand before db, whose initialiser uses its path.
struct Store
{
    plugins::MemoryPreferencesStore prefs;
    QTemporaryDir dir; // a store of its own for every case
    std::unique_ptr<AppDatabase> db
        = std::make_unique<AppDatabase>(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("calendar.sqlite3"))));
    std::unique_ptr<state::ProviderContainer> scope;

    // Makes the container over the database and preferences. Ownership stays with the store, as
    // the overrides pass plain pointers. The table of cases fills the store before this call,
    // while the second test opens it empty and writes afterwards.
    void open()
    {
        scope = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override> {dbProvider.overrideWithValue(db.get()),
                prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs))});
    }
    qint64 addTask(const TaskRow &t)
    {
        TasksCompanion row = TasksCompanion::insert(
            t.name, TaskSource::oral, t.deadline.addDays(-2), t.deadline, TaskStatus::progress, TaskPriority::mid);
        row.category = QStringLiteral("会议");
        const qint64 id = testsupport::await(db->taskDao().insertTask(row));
        if (t.inRecycleBin)
            testsupport::await(db->taskDao().softDeleteTask(id));
        return id;
    }
    void addRecord(const RecordRow &r)
    {
        ModuleItemsCompanion row
            = ModuleItemsCompanion::insert(r.module, r.title, QDateTime(r.day, QTime(0, 0)), TaskStatus::progress);
        row.detail = r.detail;
        testsupport::await(db->taskDao().insertModuleItem(row));
    }
    // Writes the roster in its encoded form under the roster store's key, so it has to be decoded
    // like stored data.
    void storeRoster()
    {
        DutyRosterData roster = DutyRosterData::empty();
        roster.config.members = {{QStringLiteral("m1"), QStringLiteral("张三")},
            {QStringLiteral("m2"), QStringLiteral("李四")}, {QStringLiteral("lead"), QStringLiteral("王处"), true}};
        roster.config.anchor = QDate(2026, 1, 1);
        roster.config.selfId = QStringLiteral("m2");
        // The absence covers 3 March and the swap falls on 8 September, the two days on which the
        // rota case also has tasks, so exceptions and ordering meet on the same day.
        roster.absences = {
            {QStringLiteral("a1"), QStringLiteral("m1"), QDate(2026, 3, 2), QDate(2026, 3, 4), QStringLiteral("出差")}};
        roster.swaps = {{QStringLiteral("s1"), QDate(2026, 9, 8), DutySwapKind::swap, QStringLiteral("m1"),
            QStringLiteral("m2"), 1}};
        testsupport::await(prefs.setString(QString::fromLatin1(DutyRosterStore::kPrefsKey), roster.encode()));
    }
};

} // namespace

TEST(CalendarEntryMapHolder, TheWorkersMapEqualsTheMapBuiltEntryByEntry)
{
    const QString full = QStringLiteral(R"({"start":"9:30","end":"11:00","person":"王科长","place":"二楼"})");
    // The detail rows cover an hour and minute out of range, a trailing newline, a one-digit
    // minute, a number in place of a text, an array and an empty string. The expected side reads
    // them through scheduleStartAt and agendaSubtitle, so the worker must come to the same
    // reading.
    const Case cases[] = {
        {"an empty store", {}, {}},
        {"tasks out of order, two on one day, one due at the end of a day, one in the recycle bin",
            {{QStringLiteral("后"), at(2026, 9, 9, 18)}, {QStringLiteral("前"), at(2026, 9, 8, 9)},
                {QStringLiteral("同日"), at(2026, 9, 8, 8)}, {QStringLiteral("整天"), at(2026, 9, 8, 23, 59, 59)},
                {QStringLiteral("已删"), at(2026, 9, 8, 10), true}, {QStringLiteral("明年"), at(2027, 1, 1, 9)}},
            {}},
        {"schedule records with every shape of detail", {{QStringLiteral("任务"), at(2026, 9, 8, 12)}},
            {{WorkModule::schedule, QStringLiteral("全"), QDate(2026, 9, 8), full},
                {WorkModule::schedule, QStringLiteral("进位"), QDate(2026, 9, 8),
                    QStringLiteral(R"({"start":"25:70"})")},
                {WorkModule::schedule, QStringLiteral("换行"), QDate(2026, 9, 8),
                    QStringLiteral("{\"start\":\"8:05\\n\",\"place\":\"三楼\"}")},
                {WorkModule::schedule, QStringLiteral("坏时"), QDate(2026, 9, 8), QStringLiteral(R"({"start":"9:3"})")},
                {WorkModule::schedule, QStringLiteral("数字"), QDate(2026, 9, 9), QStringLiteral(R"({"end":5})")},
                {WorkModule::schedule, QStringLiteral("非对象"), QDate(2026, 9, 9), QStringLiteral("[1,2]")},
                {WorkModule::schedule, QStringLiteral("空"), QDate(2026, 9, 10), QString()}}},
        {"duty records left out while duty is off", {},
            {{WorkModule::duty, QStringLiteral("夜班"), QDate(2026, 9, 8), full},
                {WorkModule::schedule, QStringLiteral("调研"), QDate(2026, 9, 8), full}}},
        {"duty records shown while duty is on", {},
            {{WorkModule::duty, QStringLiteral("夜班"), QDate(2026, 9, 8), full},
                {WorkModule::schedule, QStringLiteral("调研"), QDate(2026, 9, 8), full}},
            false, true},
        {"the rota's days last, with an absence and a swap",
            {{QStringLiteral("报表"), at(2026, 9, 8, 7)}, {QStringLiteral("三月"), at(2026, 3, 3, 9)}},
            {{WorkModule::schedule, QStringLiteral("调研"), QDate(2026, 9, 8), full}}, true},
        {"the rota of another year", {{QStringLiteral("报表"), at(2026, 12, 31, 9)}}, {}, true, false, 2027},
        {"a leap year's rota", {}, {}, true, true, 2028},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Store store;
        for (const TaskRow &t : c.tasks)
            store.addTask(t);
        for (const RecordRow &r : c.records)
            store.addRecord(r);
        if (c.withRoster)
            store.storeRoster();
        store.open();
        const auto &holder = calendarEntryMapProvider(CalendarMapKey {c.dutyEnabled, c.year});
        std::optional<MonthEntryMap> shown;
        // Listening is what gets the map made; the second test shows that a read alone does not.
        // shown follows the latest state and is empty while there is no value.
        auto watch = store.scope->listen(
            holder, [&](const state::AsyncValue<MonthEntryMap> &v) { shown = v.optionalValue(); }, true);
        // Wait for the tasks, for the holder to settle and for a value to arrive. Comparing
        // earlier could set a map made from incomplete inputs against lists that have since
        // filled.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return store.scope->read(tasksProvider).hasValue() && store.scope->isSettled(holder) && shown; }));
        const QList<Task> tasks = store.scope->read(tasksProvider).value();
        const QList<ModuleItem> schedule = store.scope->read(moduleItemsProvider(WorkModule::schedule)).value();
        const QList<ModuleItem> duty
            = c.dutyEnabled ? store.scope->read(moduleItemsProvider(WorkModule::duty)).value() : QList<ModuleItem>();
        const MonthEntryMap expected
            = entryByEntry(tasks, schedule, duty, store.scope->read(dutyRosterProvider), c.year);
        // The days are compared before their lists: the loop visits the expected days, so a
        // surplus day would pass it unnoticed.
        EXPECT_EQ(shown->keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_EQ(shown->value(it.key()), it.value()) << it.key().toString(Qt::ISODate).toStdString();
        // A second check that does not lean on the providers. The expected map is built from the
        // lists they give, so a row lost on the way would be missing on both sides. This count
        // comes from the case itself: the second case has six tasks, one of them deleted, and must
        // show 5.
        int count = 0;
        for (const QList<DayEntry> &day : std::as_const(*shown))
            count += int(day.size());
        int expectedCount = 0;
        for (const TaskRow &t : c.tasks)
            expectedCount += t.inRecycleBin ? 0 : 1;
        for (const RecordRow &r : c.records)
            expectedCount += r.module == WorkModule::duty && !c.dutyEnabled ? 0 : 1;
        // The rota adds one entry a day: with two tasks and one schedule record the first rota
        // case comes to 2 + 1 + 365 = 368, and the leap year alone to 366.
        if (c.withRoster)
            expectedCount += QDate(c.year, 1, 1).daysInYear();
        EXPECT_EQ(count, expectedCount);
    }
}

TEST(CalendarEntryMapHolder, NothingIsMadeUntilAScreenListensAndNoOlderMapFollowsANewerOne)
{
    Store store;
    store.open();
    const auto &holder = calendarEntryMapProvider(CalendarMapKey {false, 2026});
    // Read without a listener: the map is not made.
    EXPECT_FALSE(store.scope->read(holder).hasValue());
    // Gives a worker that should not have started time to deliver before the second look.
    QTest::qWait(100);
    EXPECT_FALSE(store.scope->read(holder).hasValue());
    EXPECT_FALSE(store.scope->isSettled(holder));

    QList<int> counts;
    auto watch = store.scope->listen(holder, [&](const state::AsyncValue<MonthEntryMap> &v) {
        if (!v.hasValue())
            return;
        // The number of entries stands for the age of a map: this test adds tasks and removes
        // none, so a map with fewer was made from older data.
        int n = 0;
        for (const QList<DayEntry> &day : v.value())
            n += int(day.size());
        counts.append(n);
    });
    // The empty map has to arrive first. It makes counts.last() below valid and starts the writes
    // from a settled state.
    ASSERT_TRUE(testsupport::waitUntil([&] { return store.scope->isSettled(holder) && !counts.isEmpty(); }));
    // Tasks arrive one after another while maps are being made: every map that reaches the listener
    // holds at least as many as the one before it, and the last holds them all.
    constexpr int kWrites = 40;
    // The month runs from 1 to 12 and the day from 1 to 28, so the date exists in every month: i =
    // 30 gives 3 July.
    for (int i = 0; i < kWrites; ++i)
        store.addTask({QStringLiteral("任务 %1").arg(i), at(2026, 1 + i % 12, 1 + i % 28, 9)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return store.scope->isSettled(holder) && counts.last() == kWrites; }));
    // Equal neighbours are allowed, and so are gaps: a map may be skipped while writes come
    // quickly, but the counts must not fall.
    for (qsizetype i = 1; i < counts.size(); ++i)
        EXPECT_LE(counts[i - 1], counts[i]) << "map " << i;
}
