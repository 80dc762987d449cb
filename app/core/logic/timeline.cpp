/*
 * Turns task rows into display rows, grouped by bucket or as one flat list, and counts them for
 * the statistics. Both list builders make one RowContext per call and pass each task through
 * toLineItem, which draws the shared texts from the context's caches; the context therefore has to
 * be the same object for all rows of a call. The bucket follows from the status first and the
 * deadline's local date second, whereas the filter and the counters trust the stored status alone.
 */
#include "core/logic/timeline.h"

#include "core/logic/category_style.h"
#include "core/logic/checklist_digest.h"
#include "core/utils/date_util.h"
#include "core/utils/text_util.h"

#include <algorithm>
#include <array>

namespace {

const QString kSeparator = QStringLiteral(" · ");

// What every row of one call shares: the present, its date and the id sets. A long list repeats a
// handful of departments, categories and dates, so the texts made from them are made once per call
// and shared by the rows (a shared QString or QList costs no copy); so is the whole meta line of the
// rows without a remark.
struct RowContext
{
    // A fragment of the meta line with a small number that stands for it; 0 for no fragment.
    struct Fragment
    {
        // Numbers start at 1 and are unique within one cache, though they may skip values, since
        // an entry without a fragment also adds to the cache's size.
        qint64 index = 0;
        std::optional<SubPart> part;
    };

    // The present and the id sets are held by reference, so a context must not outlive the
    // arguments of the call that made it.
    const QDateTime &now;
    QDate today;
    const QSet<qint64> &attachmentTaskIds;
    const std::optional<QSet<qint64>> &demoTaskIds;
    QHash<QString, Fragment> departmentParts;
    QHash<QString, Fragment> categoryParts;
    QHash<qint64, Fragment> registeredParts; // by the Julian day of the creation date
    QHash<qint64, QList<SubPart>> metaLines; // by the three fragments' numbers
    QHash<qint64, QString> whenTexts; // by the Julian day of the deadline; today's by the time of day

    RowContext(
        const QDateTime &now, const QSet<qint64> &attachmentTaskIds, const std::optional<QSet<qint64>> &demoTaskIds)
        : now(now)
        , today(localDate(now))
        , attachmentTaskIds(attachmentTaskIds)
        , demoTaskIds(demoTaskIds)
    {
    }

    const Fragment &registeredPart(const QDateTime &createdAt)
    {
        // Creation times on the same local day share one fragment. It opens the meta line and so
        // carries no separator of its own, unlike the fragments that follow it.
        const qint64 day = localDate(createdAt).toJulianDay();
        auto it = registeredParts.constFind(day);
        if (it == registeredParts.constEnd()) {
            it = registeredParts.insert(day,
                Fragment {registeredParts.size() + 1,
                    SubPart(QStringLiteral("登记 ") + fmtMd(createdAt), false, std::nullopt)});
        }
        return *it;
    }

    const Fragment &departmentPart(const QString &department)
    {
        auto it = departmentParts.constFind(department);
        if (it == departmentParts.constEnd()) {
            // The cache is keyed by the department as stored, so the trimming is done once per
            // spelling. A blank one is cached too, with number 0, and then counts the same as a
            // missing department in the key of metaLine.
            const QString trimmed = textutil::trimmed(department);
            Fragment fragment;
            if (!trimmed.isEmpty())
                fragment = Fragment {departmentParts.size() + 1, SubPart(kSeparator + trimmed, false, std::nullopt)};
            it = departmentParts.insert(department, fragment);
        }
        return *it;
    }

    const Fragment &categoryPart(const QString &category)
    {
        auto it = categoryParts.constFind(category);
        if (it == categoryParts.constEnd()) {
            const QString trimmed = textutil::trimmed(category);
            Fragment fragment;
            // A blank category and the plain "任务" add nothing to the line; both keep number 0 and
            // so share their cached lines.
            if (!trimmed.isEmpty() && trimmed != QStringLiteral("任务")) {
                fragment = Fragment {
                    categoryParts.size() + 1, SubPart(kSeparator + trimmed, false, CategoryStyle::colorOf(trimmed))};
            }
            it = categoryParts.insert(category, fragment);
        }
        return *it;
    }

    // Registration, department, remark (as stored: a remark of blanks still shows), category.
    QList<SubPart> metaLine(const Task &task)
    {
        static const Fragment none;
        // These references point into three different hashes (or to none), so filling one cache
        // cannot move a fragment already fetched from another. Two lookups in the same hash could
        // not be held like this, as an insertion may rehash it.
        const Fragment &registered = registeredPart(task.createdAt);
        const Fragment &department = task.department ? departmentPart(*task.department) : none;
        const Fragment &category = categoryPart(task.category);
        auto build = [&] {
            QList<SubPart> parts;
            parts.reserve(4);
            parts.append(*registered.part);
            if (department.part)
                parts.append(*department.part);
            if (!task.remark.isEmpty())
                parts.append(SubPart(kSeparator + task.remark, false, std::nullopt));
            if (category.part)
                parts.append(*category.part);
            return parts;
        };
        // Past a million distinct names the numbers would no longer tell lines apart.
        constexpr qint64 kFieldLimit = qint64(1) << 20;
        // A remark belongs to one task and is not part of the key, so such a line is built anew
        // each time; caching it would show one task's remark on other rows.
        if (!task.remark.isEmpty() || department.index >= kFieldLimit || category.index >= kFieldLimit)
            return build();
        // Each of the two lower numbers has 20 bits to itself. Registration 1, department 2 and
        // category 3 give 2^40 + 2 * 2^20 + 3, which no other combination yields while both stay
        // below kFieldLimit.
        const qint64 key = (registered.index << 40) | (department.index << 20) | category.index;
        auto it = metaLines.constFind(key);
        if (it == metaLines.constEnd())
            it = metaLines.insert(key, build());
        return *it;
    }

    // The deadline text depends on the date alone, except on today's date, where the time counts.
    const QString &deadlineText(const QDateTime &deadline)
    {
        const QDateTime local = deadline.toLocalTime();
        const QDate day = local.date();
        qint64 key = day.toJulianDay();
        // Today's keys are negative and so stay apart from the Julian days of ordinary dates,
        // which are positive. A deadline at 00:00:00 gets -1 and one at 09:30:00 gets -34201;
        // deadlines within the same second share a text.
        if (day == today)
            key = -1 - local.time().msecsSinceStartOfDay() / 1000;
        auto it = whenTexts.constFind(key);
        if (it == whenTexts.constEnd())
            it = whenTexts.insert(key, whenText(deadline, now));
        return *it;
    }
};

TimelineBucket bucketOn(const Task &task, const QDate &today)
{
    // The order of the tests matters: a done task stays done however old its deadline is, and a
    // task marked overdue stays overdue even when its deadline lies ahead.
    if (task.status == TaskStatus::done)
        return TimelineBucket::done;
    if (task.status == TaskStatus::overdue)
        return TimelineBucket::overdue;
    const QDate due = localDate(task.deadline);
    // Reached only by tasks neither done nor overdue by status. With the present at 17:00, a
    // deadline at 08:00 the same day is still today, and one at 23:59 the day before is overdue.
    if (due < today)
        return TimelineBucket::overdue;
    if (due == today)
        return TimelineBucket::today;
    return TimelineBucket::later;
}

// Most rows carry no checklist: spare them the JSON reader.
bool mayHoldItems(const std::optional<QString> &checklist)
{
    if (!checklist)
        return false;
    // Only the exact "[]" is caught here. Another spelling of an empty list, such as "[ ]", goes
    // on to the digest, which is why toLineItem checks for an empty result again.
    const QString trimmed = textutil::trimmed(*checklist);
    return !trimmed.isEmpty() && trimmed != QLatin1String("[]");
}

// Makes one row. A whenOverride replaces the deadline text, which is then not looked up at all;
// without it the text comes from the context's cache.
TaskLineItem toLineItem(
    const Task &task, TimelineBucket bucket, RowContext &ctx, const std::optional<QString> &whenOverride = std::nullopt)
{
    QList<SubPart> parts = ctx.metaLine(task);

    std::optional<QString> checklistSummary;
    std::optional<QString> checklistText;
    bool checklistComplete = false;
    if (mayHoldItems(task.checklist)) {
        const QList<ChecklistDigestItem> items = cachedChecklistDigest(*task.checklist);
        if (!items.isEmpty()) {
            qsizetype done = 0;
            QStringList texts;
            texts.reserve(items.size());
            for (const ChecklistDigestItem &item : items) {
                done += item.done ? 1 : 0;
                texts.append(item.text);
            }
            // Three items of which two are done give "子任务 2/3" and leave checklistComplete false.
            // The enclosing test for items keeps an empty list from counting as complete with 0 of
            // 0.
            checklistSummary
                = QStringLiteral("子任务 ") + QString::number(done) + QLatin1Char('/') + QString::number(items.size());
            checklistComplete = done == items.size();
            checklistText = texts.join(QLatin1Char(' '));
        }
    }

    // A done task without a completion time falls back to its deadline.
    const QDateTime &time = task.status == TaskStatus::done && task.completedAt ? *task.completedAt : task.deadline;
    return TaskLineItem(task.id, task.name, whenOverride ? *whenOverride : ctx.deadlineText(task.deadline), bucket,
        time, std::move(parts), task.status, std::move(checklistSummary), std::move(checklistText), checklistComplete,
        ctx.attachmentTaskIds.contains(task.id), ctx.demoTaskIds.has_value() && ctx.demoTaskIds->contains(task.id));
}

} // namespace

bool taskFilterKeeps(TaskFilter filter, TaskStatus status)
{
    // The stored status alone decides: a task in progress whose deadline was yesterday passes the
    // progress filter and not the overdue one, although bucketOn puts it in the overdue bucket.
    switch (filter) {
    case TaskFilter::all:
        return true;
    case TaskFilter::progress:
        return status == TaskStatus::progress;
    case TaskFilter::overdue:
        return status == TaskStatus::overdue;
    case TaskFilter::done:
        return status == TaskStatus::done;
    }
    // Reached only by a value outside the enumerators.
    return false;
}

TimelineBucket taskBucketOf(const Task &task, const QDateTime &now)
{
    return bucketOn(task, localDate(now));
}

QList<TimelineGroupData> buildTimelineGroups(const QList<Task> &tasks, const QDateTime &now,
    const QSet<qint64> &attachmentTaskIds, const std::optional<QSet<qint64>> &demoTaskIds)
{
    RowContext ctx(now, attachmentTaskIds, demoTaskIds);
    // Buckets first, so that each group's list is allocated once.
    std::vector<TimelineBucket> bucketOfTask;
    bucketOfTask.reserve(std::size_t(tasks.size()));
    // The bucket's numeric value is the index here and in buckets, so the enumerators must stay
    // within 0 to 3; a fifth bucket needs larger arrays and a place in the group order below.
    std::array<qsizetype, 4> sizes {};
    for (const Task &task : tasks) {
        bucketOfTask.push_back(bucketOn(task, ctx.today));
        ++sizes[static_cast<std::size_t>(bucketOfTask.back())];
    }
    std::array<QList<TaskLineItem>, 4> buckets;
    for (std::size_t b = 0; b < buckets.size(); ++b)
        buckets[b].reserve(sizes[b]);
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TimelineBucket bucket = bucketOfTask[std::size_t(i)];
        // Appending in input order is what keeps each group in the order of the tasks given;
        // nothing is sorted here.
        buckets[static_cast<std::size_t>(bucket)].append(toLineItem(tasks[i], bucket, ctx));
    }
    QList<TimelineGroupData> groups;
    // This list sets the order of the groups on screen, whatever the numeric order of the
    // enumerators.
    for (const TimelineBucket bucket :
        {TimelineBucket::overdue, TimelineBucket::today, TimelineBucket::later, TimelineBucket::done}) {
        auto &items = buckets[static_cast<std::size_t>(bucket)];
        if (items.isEmpty())
            continue;
        const QString title
            = bucket == TimelineBucket::today ? QStringLiteral("今天 · ") + fmtDate(now) : enumLabel(bucket);
        groups.append(TimelineGroupData(bucket, std::move(items), title));
    }
    return groups;
}

QList<TaskLineItem> buildTodoItems(const QList<Task> &tasks, const QDateTime &now,
    const QSet<qint64> &attachmentTaskIds, const std::optional<QSet<qint64>> &demoTaskIds)
{
    // Pointers are sorted instead of whole tasks, which spares copying them. They point into the
    // caller's list, which is not changed during the call.
    QList<const Task *> order;
    order.reserve(tasks.size());
    for (const Task &task : tasks)
        order.append(&task);
    std::sort(order.begin(), order.end(), [](const Task *a, const Task *b) {
        if (a->createdAt != b->createdAt)
            return a->createdAt > b->createdAt;
        // Without this second key, tasks registered at the same moment could change places between
        // calls, as std::sort does not keep the order of equals.
        return a->id > b->id;
    });
    RowContext ctx(now, attachmentTaskIds, demoTaskIds);
    QList<TaskLineItem> items;
    items.reserve(order.size());
    for (const Task *task : order)
        items.append(toLineItem(*task, bucketOn(*task, ctx.today), ctx, relTimeText(task->createdAt, now)));
    return items;
}

TaskStats computeStats(const QList<Task> &tasks, const QDateTime &now)
{
    // A task may add to two counters: one that is overdue by status and due today raises both
    // overdue and dueToday. One in progress with a past deadline still counts as in progress.
    const QDate today = localDate(now);
    // Periods of 24 hours back from today's midnight, as the week's start is defined.
    const QDateTime weekStart
        = QDateTime(today, QTime(0, 0), Qt::LocalTime).addMSecs(-qint64(today.dayOfWeek() - 1) * 86400000);
    TaskStats stats;
    for (const Task &task : tasks) {
        switch (task.status) {
        case TaskStatus::progress:
            ++stats.inProgress;
            if (localDate(task.deadline) == today)
                ++stats.dueToday;
            break;
        case TaskStatus::overdue:
            ++stats.overdue;
            if (localDate(task.deadline) == today)
                ++stats.dueToday;
            break;
        case TaskStatus::done:
            // A done task without a completion time is not counted, as its week is unknown.
            if (task.completedAt && *task.completedAt >= weekStart)
                ++stats.doneThisWeek;
            break;
        }
    }
    return stats;
}
