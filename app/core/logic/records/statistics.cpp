/*
 * Turns task and attachment rows into statistics figures by counting in memory. For the cards,
 * each row of a fixed table makes one pass over the tasks, then the attachments are split into two
 * possibly overlapping lists that share one file-card builder. For the activity, tasks are first
 * tallied into a map keyed by local day, and the busiest day and both streaks are then read from
 * that map, so the tally has to be complete before them. Days, weeks and months all go through
 * localDate, which keeps the figures on the same calendar.
 */
#include "core/logic/records/statistics.h"

#include "core/models/task_enums.h"
#include "core/utils/date_util.h"
#include "core/utils/text_util.h"
#include "platform/async/clock.h"

#include <algorithm>

namespace {

struct DomainRow
{
    const char16_t *key;
    const char16_t *title;
    const char16_t *category;
    const char16_t *unit;
};

// Row order is card order. The category is matched against the tasks while the title is only
// displayed, so the two may differ even though they are equal here.
constexpr DomainRow kDomains[] = {
    {u"meeting", u"会议", u"会议", u"场"},
    {u"document", u"公文", u"公文", u"件"},
    {u"trip", u"外出", u"外出", u"次"},
    {u"seal", u"用章", u"用章", u"次"},
};

QString text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// One pass counts the tasks of the row's category and remembers the latest by update time. Weekly
// stays unset, which is how inHand recognises a task card.
DomainCardData taskCard(const DomainRow &row, const QList<Task> &tasks)
{
    DomainCardData card;
    card.key = text(row.key);
    card.title = text(row.title);
    card.unit = text(row.unit);
    const QString category = text(row.category);
    const Task *latest = nullptr;
    for (const Task &t : tasks) {
        if (textutil::trimmed(t.category) != category)
            continue;
        ++card.total;
        if (t.status == TaskStatus::done)
            ++card.done;
        // Strictly later, so the first of equal times is kept.
        if (!latest || t.updatedAt > latest->updatedAt)
            latest = &t;
    }
    if (latest)
        card.last = CardLastItem(latest->updatedAt, latest->name);
    return card;
}

DomainCardData fileCard(QString key, QString title, QString unit, const QList<Attachment> &files, const QDateTime &now)
{
    DomainCardData card;
    card.key = std::move(key);
    card.title = std::move(title);
    card.unit = std::move(unit);
    card.total = static_cast<int>(files.size());
    QList<QDateTime> created;
    created.reserve(files.size());
    const QDate today = localDate(now);
    for (const Attachment &f : files) {
        created << f.createdAt;
        const QDate day = localDate(f.createdAt);
        // The year is compared too, or March of last year would count as this March.
        if (day.year() == today.year() && day.month() == today.month())
            ++card.monthNew;
    }
    card.weekly = weeklyBuckets(created, now);
    card.last = lastAttachment(files);
    return card;
}

bool isCabinetFile(const Attachment &a)
{
    return !a.taskId && !a.moduleItemId;
}

// The tag list is JSON text; the reference tag is found as a quoted element of it.
bool isTaggedReference(const Attachment &a)
{
    // The quotes are part of the search, so a longer tag such as "依据文件" does not match.
    return a.tags.contains(QStringLiteral("\"依据\""));
}

} // namespace

double DomainCardData::doneRate() const
{
    if (total < 1)
        return 0;
    return std::clamp(static_cast<double>(done) / total, 0.0, 1.0);
}

int DomainCardData::inHand() const
{
    // File cards have weekly set. For task cards done is counted within total, so the difference
    // is not negative.
    return weekly ? 0 : total - done;
}

std::optional<QString> taskCategoryOfDomain(const QString &key)
{
    for (const DomainRow &row : kDomains) {
        if (key == text(row.key))
            return text(row.category);
    }
    return std::nullopt;
}

std::array<int, 5> weeklyBuckets(const QList<QDateTime> &moments, const QDateTime &now)
{
    std::array<int, 5> buckets {};
    const QDate today = localDate(now);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Sunday steps back six days.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    for (const QDateTime &t : moments) {
        if (!t.isValid())
            continue;
        const qint64 k = monday.daysTo(localDate(t));
        // Floor division, so the days before this Monday fall into the weeks before.
        const qint64 w = k >= 0 ? k / 7 : -((-k + 6) / 7);
        // This week is bucket 4. Last Sunday has k = -1, giving w = -1 and bucket 3; k = -28 gives
        // bucket 0; k = -29 gives -1 and is dropped, as is next Monday with k = 7, index 5.
        const qint64 index = w + 4;
        if (index >= 0 && index <= 4)
            ++buckets[static_cast<std::size_t>(index)];
    }
    return buckets;
}

std::optional<CardLastItem> lastAttachment(const QList<Attachment> &attachments)
{
    const Attachment *latest = nullptr;
    for (const Attachment &a : attachments) {
        if (!latest || a.createdAt > latest->createdAt)
            latest = &a;
    }
    if (!latest)
        return std::nullopt;
    return CardLastItem(latest->createdAt, latest->name);
}

QList<DomainCardData> computeDomainCards(
    const QList<Task> &tasks, const QList<Attachment> &attachments, int documentTemplateCount, const QDateTime &now)
{
    QList<DomainCardData> cards;
    for (const DomainRow &row : kDomains)
        cards << taskCard(row, tasks);

    QList<Attachment> cabinet;
    QList<Attachment> knowledge;
    for (const Attachment &a : attachments) {
        if (!a.taskId)
            cabinet << a;
        if (!isCabinetFile(a) || isTaggedReference(a))
            knowledge << a;
    }
    cards << fileCard(QStringLiteral("cabinet"), QStringLiteral("文件柜"), QStringLiteral("份"), cabinet, now);

    DomainCardData know
        = fileCard(QStringLiteral("knowledge"), QStringLiteral("知识库"), QStringLiteral("条"), knowledge, now);
    // Added after the card is built, so templates raise the total but not the weekly counts, the
    // month's count or the latest item.
    know.total += documentTemplateCount;
    know.templates = documentTemplateCount;
    cards << know;
    return cards;
}

int activityDayKey(const QDate &day)
{
    // Month and day each take two digits, so comparing keys as integers compares the dates.
    return day.year() * 10000 + day.month() * 100 + day.day();
}

int activityDayKey(const QDateTime &moment)
{
    return activityDayKey(localDate(moment));
}

bool hasActivity(const QMap<int, DayActivity> &byDay, const QDate &day)
{
    const auto it = byDay.constFind(activityDayKey(day));
    // An entry whose counts are both zero is treated like a missing day.
    return it != byDay.constEnd() && it->sum() >= 1;
}

int currentStreak(const QMap<int, DayActivity> &byDay, const QDateTime &now)
{
    QDate d = localDate(now);
    if (!hasActivity(byDay, d)) {
        // A day without activity yet does not break the run: with Monday and Tuesday active and
        // Wednesday still empty, the result on Wednesday is 2.
        d = d.addDays(-1);
        if (!hasActivity(byDay, d))
            return 0;
    }
    int run = 0;
    while (hasActivity(byDay, d)) {
        ++run;
        d = d.addDays(-1);
    }
    return run;
}

ActivityStats computeActivityStats(const QList<Task> &tasks, const std::optional<QDateTime> &now)
{
    ActivityStats stats;
    QList<int> firstAdded; // day keys in the order the days first appeared
    // Finds or creates the day's entry and returns a reference for the caller to increment, so a
    // day enters the map only when something is counted on it.
    auto dayOf = [&](const QDateTime &moment) -> DayActivity & {
        const QDate day = localDate(moment);
        const int key = activityDayKey(day);
        auto it = stats.byDay.find(key);
        if (it == stats.byDay.end()) {
            firstAdded << key;
            it = stats.byDay.insert(key, DayActivity {day, 0, 0});
        }
        return *it;
    };

    for (const Task &t : tasks) {
        // A row without a readable time has no day to land on.
        if (t.createdAt.isValid())
            ++dayOf(t.createdAt).a;
        // A done task without a usable completion time still counts as done but adds to no day.
        if (t.status == TaskStatus::done) {
            ++stats.doneTasks;
            if (t.completedAt && t.completedAt->isValid())
                ++dayOf(*t.completedAt).c;
        }
    }
    stats.totalTasks = static_cast<int>(tasks.size());

    for (int key : firstAdded) {
        const DayActivity &day = stats.byDay[key];
        if (day.sum() < 1)
            continue;
        // Equal sums go to the later date, so the order of the tasks does not affect the result.
        if (!stats.bestDay || day.sum() > stats.bestDay->sum()
            || (day.sum() == stats.bestDay->sum() && day.date > stats.bestDay->date))
            stats.bestDay = day;
    }

    // QMap walks its keys ascending, which is day order.
    int run = 0;
    QDate previous;
    for (const DayActivity &day : std::as_const(stats.byDay)) {
        // Adjacency is tested on dates, not keys: 20260228 and 20260301 are neighbours though
        // their keys differ by 73. A gap starts a new run at 1.
        run = previous.isValid() && previous.addDays(1) == day.date ? run + 1 : 1;
        stats.longestStreak = std::max(stats.longestStreak, run);
        previous = day.date;
    }

    stats.currentStreak = currentStreak(stats.byDay, now.value_or(async::Clock::current().now()));
    return stats;
}
