// The figures of the statistics page: the domain cards (meetings, documents, trips and seal uses
// handled as tasks; the files of the cabinet and of the knowledge base, with weekly counts and the
// latest item) and the activity of tasks per day with the busiest day and the runs of active days.
// Pure routines over the rows the caller passes: tasks outside the recycle bin, all attachments.
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"
#include "core/models/enum_names.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>
#include <utility>

// The latest item of a card: its time and its name.
using CardLastItem = std::pair<QDateTime, QString>;

struct DomainCardData
{
    QString key; // "meeting", "document", "trip", "seal", "cabinet" or "knowledge"
    QString title;
    QString unit; // the counting word shown after numbers
    int total = 0;
    int done = 0; // task cards only
    // Items created in each of the last five Monday-based weeks, oldest first, the current week
    // last; none for the task cards.
    std::optional<std::array<int, 5>> weekly;
    int monthNew = 0; // file cards only: created in the current calendar month
    int templates = 0; // knowledge card only: document templates counted in total
    std::optional<CardLastItem> last;

    // done / total clamped to 0..1; 0 for an empty card.
    double doneRate() const;
    // Still in hand: total − done for the task cards, 0 for the file cards.
    int inHand() const;
};

// Six cards: meeting, document, trip, seal, cabinet, knowledge.
QList<DomainCardData> computeDomainCards(
    const QList<Task> &tasks, const QList<Attachment> &attachments, int documentTemplateCount, const QDateTime &now);
// The task category a task card counts ("会议" for "meeting"); none for the file cards and others.
std::optional<QString> taskCategoryOfDomain(const QString &key);

// How many of the moments fall in each of the five weeks ending with now's week (bucket 4).
std::array<int, 5> weeklyBuckets(const QList<QDateTime> &moments, const QDateTime &now);
// (created time, name) of the latest attachment, the first of equal times; none for no attachments.
std::optional<CardLastItem> lastAttachment(const QList<Attachment> &attachments);

struct DayActivity
{
    QDate date;
    int a = 0; // tasks created that day
    int c = 0; // tasks completed that day

    int sum() const { return a + c; }
    bool operator==(const DayActivity &) const = default;
};

struct ActivityStats
{
    int totalTasks = 0;
    int doneTasks = 0;
    std::optional<DayActivity> bestDay; // the largest a + c; the later day on equal sums
    int currentStreak = 0; // active days in a row ending today or yesterday
    int longestStreak = 0;
    QMap<int, DayActivity> byDay; // every day with activity, by its integer day key
};

// Without now the clock's current time is used.
ActivityStats computeActivityStats(const QList<Task> &tasks, const std::optional<QDateTime> &now = std::nullopt);
// Active days in a row counted back from today, or from yesterday when today has none yet.
int currentStreak(const QMap<int, DayActivity> &byDay, const QDateTime &now);
bool hasActivity(const QMap<int, DayActivity> &byDay, const QDate &day);

// year × 10000 + month × 100 + day of the local calendar day: 20260315. The roster's day key is
// text; this one is the integer the activity figures are keyed by.
int activityDayKey(const QDate &day);
int activityDayKey(const QDateTime &moment);

// The grouping the activity heat map offers.
enum class HeatmapGranularity { daily, weekly, cumulative };

template<> struct EnumInfo<HeatmapGranularity>
{
    static constexpr std::u16string_view typeName = u"HeatmapGranularity";
    static constexpr std::array<EnumEntry, 3> entries {{
        {u"daily", u"每日"},
        {u"weekly", u"每周"},
        {u"cumulative", u"累计"},
    }};
};
