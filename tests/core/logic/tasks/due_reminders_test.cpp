/*
 * Checks which tasks come due within a time window, and how a stored snooze can hold one of them
 * back. Snoozes map a task id, written as text, to a time in epoch milliseconds. The first two
 * tests cover their JSON form, and the later ones pass such a map to the hit search together with
 * the window and the tasks.
 */
#include "core/logic/tasks/due_reminders.h"

#include "core/local_time.h"
#include "core/task_samples.h"

#include <gtest/gtest.h>

TEST(ReminderSnooze, EncodesItemsInTheOrderTheyWereSet)
{
    ReminderSnoozeMap m;
    m.set(QStringLiteral("12"), 1741483800000);
    m.set(QStringLiteral("3"), 5);
    // Setting a known key changes its value but not its place, so "12" is still written before
    // "3".
    m.set(QStringLiteral("12"), 1741483900000); // replaced in place
    EXPECT_EQ(encodeReminderSnooze(m), QStringLiteral(R"({"items":{"12":1741483900000,"3":5}})"));
    EXPECT_EQ(encodeReminderSnooze({}), QStringLiteral(R"({"items":{}})"));
    EXPECT_EQ(decodeReminderSnooze(encodeReminderSnooze(m)), m);
    EXPECT_TRUE(m.remove(QStringLiteral("3")));
    EXPECT_FALSE(m.remove(QStringLiteral("3")));
    EXPECT_EQ(m.size(), 1);
}

TEST(ReminderSnooze, DecodingSkipsBadEntriesAndShapes)
{
    struct Case
    {
        std::optional<QString> text;
        QString expected; // re-encoded
    };
    // Decoding is judged by encoding its result again. A wrong outer shape gives an empty map,
    // while a bad value costs only its own entry. Zero, negatives, fractions, null, quoted numbers
    // and 18446744073709551615, which exceeds a signed 64-bit integer, are all skipped.
    const Case cases[] = {
        {std::nullopt, R"({"items":{}})"},
        {QString(), R"({"items":{}})"},
        {QStringLiteral("not json"), R"({"items":{}})"},
        {QStringLiteral("[1]"), R"({"items":{}})"},
        {QStringLiteral(R"({"v":1})"), R"({"items":{}})"},
        {QStringLiteral(R"({"items":[1,2]})"), R"({"items":{}})"},
        {QStringLiteral(R"({"items":{"1":0,"2":"1741483800000","3":1741483800000}})"),
            R"({"items":{"3":1741483800000}})"},
        {QStringLiteral(R"({"items":{"1":-5,"2":2.5,"3":null,"4":1,"5":18446744073709551615}})"),
            R"({"items":{"4":1}})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encodeReminderSnooze(decodeReminderSnooze(c.text)), c.expected)
            << (c.text ? c.text->toStdString() : "none");
}

TEST(DueReminders, WindowIsOpenAtItsStartAndClosedAtItsEnd)
{
    const QDateTime start = at(2026, 3, 9, 10, 0);
    const QDateTime end = at(2026, 3, 9, 10, 1);
    const QList<Task> tasks {
        dueTask(1, start), // on the start: not a hit
        dueTask(2, end), // on the end: a hit
        dueTask(3, at(2026, 3, 9, 10, 0, 30)),
        dueTask(4, at(2026, 3, 9, 10, 0, 30), TaskStatus::done),
        dueTask(5, at(2026, 3, 9, 10, 2)),
        dueTask(6, at(2026, 3, 9, 9, 0), TaskStatus::overdue),
        dueTask(7, at(2026, 3, 9, 10, 0, 10), TaskStatus::overdue),
    };
    // Hits come in order of due time, not list order: task 7 at 10:00:10, task 3 at 10:00:30, task
    // 2 at 10:01. An overdue status does not exclude a task, but a done one does. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(idsOf(dueReminderHits(start, end, {}, tasks)), (QList<qint64> {7, 3, 2}));
    EXPECT_TRUE(dueReminderHits(std::nullopt, end, {}, tasks).isEmpty());
    // A window of no length holds nothing, not even task 2, which is due exactly at that moment.
    EXPECT_TRUE(dueReminderHits(end, end, {}, tasks).isEmpty());
}

TEST(DueReminders, SnoozeHoldsBackUntilTheWindowEndReachesIt)
{
    const QDateTime start = at(2026, 3, 9, 10, 0);
    const QDateTime end = at(2026, 3, 9, 10, 1, 0, 500);
    const QList<Task> tasks {dueTask(1, at(2026, 3, 9, 10, 0, 30))};
    struct Case
    {
        qint64 until;
        bool hit;
    };
    // The snooze is over once its time is no later than the window's end, so equality is a hit and
    // one millisecond more is not.
    const Case cases[] = {
        {end.toMSecsSinceEpoch(), true},
        {end.toMSecsSinceEpoch() + 1, false},
        {end.toMSecsSinceEpoch() - 1, true},
    };
    for (const Case &c : cases) {
        ReminderSnoozeMap snoozes;
        snoozes.set(QStringLiteral("1"), c.until);
        snoozes.set(QStringLiteral("99"), end.toMSecsSinceEpoch() + 60000); // another task's snooze
        EXPECT_EQ(dueReminderHits(start, end, snoozes, tasks).size(), c.hit ? 1 : 0) << c.until;
    }
}
