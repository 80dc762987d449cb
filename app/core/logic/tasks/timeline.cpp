#include "core/logic/tasks/timeline.h"

#include "core/logic/tasks/category_style.h"
#include "core/logic/tasks/checklist_digest.h"
#include "core/utils/date_util.h"
#include "core/utils/text_util.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace {

const QString kSeparator = QStringLiteral(" · ");

// The local calendar day of the date-times of one call. The rows read by one query share one
// value per distinct time (a deadline at the end of a day is the same for many tasks), and the
// values stay alive and unchanged while the call runs: equal bits are the same value, so a day
// found once is found again by the bits alone, without asking for the value's instant and zone.
class LocalClock
{
public:
    QDate dayOf(const QDateTime &t)
    {
        static_assert(sizeof(QDateTime) == sizeof(quint64));
        quint64 bits;
        std::memcpy(&bits, reinterpret_cast<const unsigned char *>(&t), sizeof bits);
        Seen &seen = _seen[std::size_t((bits ^ (bits >> 17)) >> 3) % _seen.size()];
        if (seen.bits == bits && seen.known)
            return QDate::fromJulianDay(seen.day);
        const QDate day = _reader.date(t);
        seen = Seen {bits, day.toJulianDay(), true};
        return day;
    }

    int msecsOfDay(const QDateTime &t) const { return _reader.msecsOfDay(t); }

private:
    struct Seen
    {
        quint64 bits = 0;
        qint64 day = 0;
        bool known = false;
    };
    std::array<Seen, 1024> _seen {};
    LocalTimeReader _reader;
};

// Membership in a set of task ids, asked once per row. Task ids are dense (SQLite hands them out in
// order), so a bitmap over their range answers without the random memory access of a hash lookup;
// a set whose ids lie too far apart keeps the hash.
class IdMembership
{
public:
    explicit IdMembership(const QSet<qint64> *ids)
        : _ids(ids)
    {
        if (!ids || ids->isEmpty())
            return;
        qint64 lo = std::numeric_limits<qint64>::max();
        qint64 hi = std::numeric_limits<qint64>::min();
        for (const qint64 id : *ids) {
            lo = std::min(lo, id);
            hi = std::max(hi, id);
        }
        const quint64 span = quint64(hi) - quint64(lo);
        if (span > std::max<quint64>(quint64(1) << 20, quint64(ids->size()) * 64))
            return;
        _base = lo;
        _bits.assign(std::size_t(span / 64 + 1), 0);
        for (const qint64 id : *ids) {
            const quint64 offset = quint64(id) - quint64(lo);
            _bits[std::size_t(offset / 64)] |= quint64(1) << (offset % 64);
        }
        _useBits = true;
    }

    bool contains(qint64 id) const
    {
        if (!_ids || _ids->isEmpty())
            return false;
        if (!_useBits)
            return _ids->contains(id);
        if (id < _base)
            return false;
        const quint64 offset = quint64(id) - quint64(_base);
        const std::size_t word = std::size_t(offset / 64);
        return word < _bits.size() && (_bits[word] >> (offset % 64)) & 1;
    }

private:
    const QSet<qint64> *_ids;
    qint64 _base = 0;
    std::vector<quint64> _bits;
    bool _useBits = false;
};

// Values made once per call by a number, found again at the cost of an array slot: a long list
// repeats a few hundred dates and lines, and a hash lookup per row would cost more than the row's
// other work. The values stay where they are as the store grows.
template<class V> class KeyedStore
{
public:
    template<class Make> const V &get(qint64 key, Make make)
    {
        Slot &slot = _slots[std::size_t(quint64(key) * 0x9E3779B97F4A7C15ull >> 56)];
        if (slot.value && slot.key == key)
            return *slot.value;
        auto it = _index.constFind(key);
        const V *value;
        if (it != _index.constEnd()) {
            value = *it;
        } else {
            _store.push_back(make());
            value = &_store.back();
            _index.insert(key, value);
        }
        slot = Slot {key, value};
        return *value;
    }
    qsizetype size() const { return qsizetype(_store.size()); }

private:
    struct Slot
    {
        qint64 key = 0;
        const V *value = nullptr;
    };
    std::array<Slot, 256> _slots {};
    QHash<qint64, const V *> _index;
    std::deque<V> _store;
};

// A fragment of the meta line with a small number that stands for it; 0 for no fragment.
struct Fragment
{
    qint64 index = 0;
    std::optional<SubPart> part;
};

// The fragment made from each distinct text (a department, a category), made once per call. Rows
// read from the database share one copy of a repeated text, and every row of the call stays alive
// while it runs, so the place of a text's characters identifies it: that is looked up first, and
// the text's content is hashed only for a place not seen yet.
class TextFragments
{
public:
    template<class Make> const Fragment &get(const QString &text, Make make)
    {
        const Place place {text.constData(), text.size()};
        RecentPlace &recent = _recent[std::size_t(quint64(quintptr(place.first)) * 0x9E3779B97F4A7C15ull >> 58)];
        if (recent.place == place)
            return _store[recent.index];
        auto byPlace = _byPlace.constFind(place);
        std::size_t index;
        if (byPlace != _byPlace.constEnd()) {
            index = *byPlace;
        } else {
            auto byText = _byText.constFind(text);
            if (byText != _byText.constEnd()) {
                index = *byText;
            } else {
                index = _store.size();
                _store.push_back(make(text, qint64(index) + 1));
                _byText.insert(text, index);
            }
            // Texts that are not shared would only fill the map: past a bound, places go unrecorded.
            if (_byPlace.size() < kPlaceLimit)
                _byPlace.insert(place, index);
        }
        recent = RecentPlace {place, index};
        return _store[index];
    }

private:
    using Place = std::pair<const QChar *, qsizetype>;
    static constexpr qsizetype kPlaceLimit = 1024;
    std::deque<Fragment> _store; // stays where it is as it grows
    QHash<QString, std::size_t> _byText;
    QHash<Place, std::size_t> _byPlace;
    struct RecentPlace
    {
        Place place {nullptr, -1};
        std::size_t index = 0;
    };
    std::array<RecentPlace, 64> _recent {};
};

// What every row of one call shares: the present, its date and the id sets. A long list repeats a
// handful of departments, categories and dates, so the texts made from them are made once per call
// and shared by the rows (a shared QString or QList costs no copy); so is the whole meta line of the
// rows without a remark.
struct RowContext
{
    const QDateTime &now;
    QDate today;
    const IdMembership &attachmentTaskIds;
    const IdMembership &demoTaskIds;
    LocalClock clock;
    TextFragments departmentParts;
    TextFragments categoryParts;
    KeyedStore<Fragment> registeredParts; // by the Julian day of the creation date
    KeyedStore<QList<SubPart>> metaLines; // by the three fragments' numbers
    KeyedStore<QString> whenTexts; // by the Julian day of the deadline; today's by the time of day

    RowContext(const QDateTime &now, const IdMembership &attachmentTaskIds, const IdMembership &demoTaskIds)
        : now(now)
        , today(localDate(now))
        , attachmentTaskIds(attachmentTaskIds)
        , demoTaskIds(demoTaskIds)
    {
    }

    const Fragment &registeredPart(const QDateTime &createdAt)
    {
        const qint64 day = clock.dayOf(createdAt).toJulianDay();
        return registeredParts.get(day, [&] {
            return Fragment {registeredParts.size() + 1,
                SubPart(QStringLiteral("登记 ") + fmtMd(createdAt), false, std::nullopt)};
        });
    }

    const Fragment &departmentPart(const QString &department)
    {
        return departmentParts.get(department, [](const QString &text, qint64 index) {
            const QString trimmed = textutil::trimmed(text);
            if (trimmed.isEmpty())
                return Fragment();
            return Fragment {index, SubPart(kSeparator + trimmed, false, std::nullopt)};
        });
    }

    const Fragment &categoryPart(const QString &category)
    {
        return categoryParts.get(category, [](const QString &text, qint64 index) {
            const QString trimmed = textutil::trimmed(text);
            if (trimmed.isEmpty() || trimmed == QStringLiteral("任务"))
                return Fragment();
            return Fragment {index, SubPart(kSeparator + trimmed, false, CategoryStyle::colorOf(trimmed))};
        });
    }

    // Registration, department, remark (as stored: a remark of blanks still shows), category. The
    // line without the remark is shared by every row of the same three fragments; the remark stays
    // the task's own text.
    MetaLine metaLine(const Task &task)
    {
        static const Fragment none;
        const Fragment &registered = registeredPart(task.createdAt);
        const Fragment &department = task.department ? departmentPart(*task.department) : none;
        const Fragment &category = categoryPart(task.category);
        auto build = [&] {
            QList<SubPart> parts;
            parts.reserve(3);
            parts.append(*registered.part);
            if (department.part)
                parts.append(*department.part);
            if (category.part)
                parts.append(*category.part);
            return parts;
        };
        const qsizetype remarkAt = department.part ? 2 : 1;
        // Past a million distinct names the numbers would no longer tell lines apart.
        constexpr qint64 kFieldLimit = qint64(1) << 20;
        if (department.index >= kFieldLimit || category.index >= kFieldLimit)
            return MetaLine(build(), task.remark, remarkAt);
        const qint64 key = (registered.index << 40) | (department.index << 20) | category.index;
        return MetaLine(metaLines.get(key, build), task.remark, remarkAt);
    }

    // The deadline text depends on the date alone, except on today's date, where the time counts.
    const QString &deadlineText(const QDateTime &deadline, QDate day)
    {
        qint64 key = day.toJulianDay();
        if (day == today)
            key = -1 - clock.msecsOfDay(deadline) / 1000;
        return whenTexts.get(key, [&] { return whenText(deadline, now); });
    }
};

// due: the local day of the task's deadline.
TimelineBucket bucketOn(const Task &task, QDate due, QDate today)
{
    if (task.status == TaskStatus::done)
        return TimelineBucket::done;
    if (task.status == TaskStatus::overdue)
        return TimelineBucket::overdue;
    if (due < today)
        return TimelineBucket::overdue;
    if (due == today)
        return TimelineBucket::today;
    return TimelineBucket::later;
}

// Most rows carry no checklist: spare them the checklist reader and its cache. A text of two
// characters or fewer ("", "[]") holds no item, which is told from its length without reading it;
// any other text without items is read once and remembered as none by the cache.
bool mayHoldItems(const std::optional<QString> &checklist)
{
    return checklist && checklist->size() > 2;
}

// The checklists of the rows the timeline built last, in the order it met them. A rebuild meets
// nearly the same texts in nearly the same order, as the same copies the store handed out before,
// so each is found again by its place beside the one met before it, in a walk along the list,
// instead of by a lookup in the shared cache, whose entries lie far apart in memory (at 100,000
// tasks that lookup cost more than the rest of its row). The place is only taken as the text's
// while a copy of the text is kept here; texts not found so are asked of the cache.
class ChecklistMemo
{
public:
    // The memo left by the build before, taken by this one: two builds at once do not share one.
    static ChecklistMemo take()
    {
        ChecklistMemo memo;
        {
            QMutexLocker lock(&mutex());
            std::swap(slot(), memo);
        }
        memo._met.reserve(memo._previous.size());
        return memo;
    }

    // What this build met becomes the memo of the next; what it did not meet again is let go.
    static void keep(ChecklistMemo memo)
    {
        memo._previous = std::move(memo._met);
        memo._next = 0;
        QMutexLocker lock(&mutex());
        std::swap(slot(), memo);
    }

    RowChecklist rowOf(const QString &text)
    {
        if (!const_cast<QString &>(text).data_ptr().d_ptr())
            return cachedRowChecklist(text); // characters held elsewhere: their place says nothing
        const std::size_t end = std::min(_previous.size(), _next + kLookAhead);
        for (std::size_t k = _next; k < end; ++k) {
            const QString &kept = _previous[k].kept;
            if (kept.constData() == text.constData() && kept.size() == text.size()) {
                _next = k + 1;
                _met.push_back(std::move(_previous[k]));
                return _met.back().row;
            }
        }
        Entry made {text, cachedRowChecklist(text)};
        _met.push_back(std::move(made));
        return _met.back().row;
    }

private:
    // A few texts added or dropped since the build before leave the walk in step.
    static constexpr std::size_t kLookAhead = 8;

    struct Entry
    {
        QString kept;
        RowChecklist row;
    };

    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static ChecklistMemo &slot()
    {
        static ChecklistMemo memo;
        return memo;
    }

    std::vector<Entry> _previous;
    std::size_t _next = 0;
    std::vector<Entry> _met;
};

// Asks for the cache line holding p, to be read soon. Written out as the instruction on x86-64: a
// routine that does nothing but the compiler's builtin counts to the compiler as one without
// effects, and its calls were left out of the timeline's walk, so the rows waited for memory.
inline void prefetch(const void *p)
{
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char *>(p)));
#else
    __builtin_prefetch(p);
#endif
}

// A long list's rows lie far apart in memory, their texts farther still, and a row waits for each
// of them in turn: the records a few rows ahead are asked for first, and the texts of a nearer one,
// so that they have arrived when their row is built.
void prefetchRow(const QList<Task> &tasks, std::size_t i, std::size_t count)
{
    constexpr std::size_t kRecordsAhead = 8;
    constexpr std::size_t kTextsAhead = 4;
    if (i + kRecordsAhead < count) {
        const char *record = reinterpret_cast<const char *>(&tasks[qsizetype(i + kRecordsAhead)]);
        for (std::size_t at = 0; at < sizeof(Task); at += 64)
            prefetch(record + at);
    }
    if (i + kTextsAhead < count) {
        const Task &task = tasks[qsizetype(i + kTextsAhead)];
        // Copying a text writes its count of users, which sits before its characters.
        for (const QString *text : {&task.name, &task.remark}) {
            if (const auto *d = const_cast<QString::DataPointer &>(text->data_ptr()).d_ptr())
                prefetch(d);
        }
        // A date-time not held in place points to where it is held.
        for (const QDateTime *time : {&task.createdAt, &task.deadline}) {
            quintptr bits;
            std::memcpy(&bits, reinterpret_cast<const unsigned char *>(time), sizeof bits);
            if (bits && !(bits & 1))
                prefetch(reinterpret_cast<const void *>(bits));
        }
        if (task.checklist) {
            if (const auto *d = const_cast<QString::DataPointer &>(task.checklist->data_ptr()).d_ptr())
                prefetch(d);
        }
    }
}

// Appends the row of one task to out, built in place; its checklist found by the memo when given.
void appendLineItem(QList<TaskLineItem> &out, const Task &task, QDate due, TimelineBucket bucket, RowContext &ctx,
    ChecklistMemo *memo, const std::optional<QString> &whenOverride = std::nullopt)
{
    MetaLine parts = ctx.metaLine(task);

    RowChecklist checklist;
    if (mayHoldItems(task.checklist))
        checklist = memo ? memo->rowOf(*task.checklist) : cachedRowChecklist(*task.checklist);

    const QDateTime &time = task.status == TaskStatus::done && task.completedAt ? *task.completedAt : task.deadline;
    out.emplaceBack(task.id, task.name, whenOverride ? *whenOverride : ctx.deadlineText(task.deadline, due), bucket, time,
        std::move(parts), task.status, std::move(checklist), ctx.attachmentTaskIds.contains(task.id),
        ctx.demoTaskIds.contains(task.id));
}

} // namespace

bool taskFilterKeeps(TaskFilter filter, TaskStatus status)
{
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
    return false;
}

TimelineBucket taskBucketOf(const Task &task, const QDateTime &now)
{
    return bucketOn(task, localDate(task.deadline), localDate(now));
}

QList<TimelineGroupData> buildTimelineGroups(const QList<Task> &tasks, const QDateTime &now,
    const QSet<qint64> &attachmentTaskIds, const std::optional<QSet<qint64>> &demoTaskIds)
{
    const IdMembership attachments(&attachmentTaskIds);
    const IdMembership demos(demoTaskIds ? &*demoTaskIds : nullptr);
    // One pass on one thread: built in ranges on several threads the rows came no faster than a
    // frame and the threads' allocations kept some 17 MiB more at 100,000 tasks.
    RowContext ctx(now, attachments, demos);
    // One walk along the tasks, each record read once in the order it lies: the groups' lists are
    // sized beforehand from every 32nd task, with room to spare, and a list that still fills up
    // grows in place (its rows are moved as plain bytes).
    const std::size_t count = std::size_t(tasks.size());
    constexpr std::size_t kSampleStep = 32;
    std::array<qsizetype, 4> sizes {};
    for (std::size_t i = 0; i < count; i += kSampleStep) {
        const Task &task = tasks[qsizetype(i)];
        ++sizes[static_cast<std::size_t>(bucketOn(task, ctx.clock.dayOf(task.deadline), ctx.today))];
    }
    std::array<QList<TaskLineItem>, 4> buckets;
    for (std::size_t b = 0; b < buckets.size(); ++b) {
        const qsizetype estimate = sizes[b] * qsizetype(kSampleStep);
        buckets[b].reserve(std::min(qsizetype(count), estimate + estimate / 16 + qsizetype(kSampleStep) * 8));
    }
    ChecklistMemo checklists = ChecklistMemo::take();
    for (std::size_t i = 0; i < count; ++i) {
        prefetchRow(tasks, i, count);
        const Task &task = tasks[qsizetype(i)];
        const QDate due = ctx.clock.dayOf(task.deadline);
        const TimelineBucket bucket = bucketOn(task, due, ctx.today);
        appendLineItem(buckets[static_cast<std::size_t>(bucket)], task, due, bucket, ctx, &checklists);
    }
    ChecklistMemo::keep(std::move(checklists));
    QList<TimelineGroupData> groups;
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
    // Each creation time is turned into an instant once, not at every comparison of the sort.
    struct Entry
    {
        qint64 created;
        const Task *task;
    };
    std::vector<Entry> order;
    order.reserve(std::size_t(tasks.size()));
    for (const Task &task : tasks)
        order.push_back(Entry {task.createdAt.toMSecsSinceEpoch(), &task});
    std::sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) {
        if (a.created != b.created)
            return a.created > b.created;
        return a.task->id > b.task->id;
    });
    const IdMembership attachments(&attachmentTaskIds);
    const IdMembership demos(demoTaskIds ? &*demoTaskIds : nullptr);
    RowContext ctx(now, attachments, demos);
    QList<TaskLineItem> items;
    items.reserve(order.size());
    // A task created before today more than an hour ago is described by its date alone ("昨天",
    // "3 天前", "03-02"), so that text is made once per date.
    const qint64 nowMs = now.toMSecsSinceEpoch();
    QHash<qint64, QString> ages;
    for (const Entry &entry : order) {
        const Task &task = *entry.task;
        std::optional<QString> age;
        const QDate created = ctx.clock.dayOf(task.createdAt);
        if ((nowMs - entry.created) / 60000 >= 60 && created != ctx.today) {
            auto it = ages.constFind(created.toJulianDay());
            if (it == ages.constEnd())
                it = ages.insert(created.toJulianDay(), relTimeText(task.createdAt, now));
            age = *it;
        } else {
            age = relTimeText(task.createdAt, now);
        }
        const QDate due = ctx.clock.dayOf(task.deadline);
        appendLineItem(items, task, due, bucketOn(task, due, ctx.today), ctx, nullptr, age);
    }
    return items;
}

TaskStats computeStats(const QList<Task> &tasks, const QDateTime &now)
{
    const QDate today = localDate(now);
    // Periods of 24 hours back from today's midnight, as the week's start is defined.
    const QDateTime weekStart
        = QDateTime(today, QTime(0, 0), Qt::LocalTime).addMSecs(-qint64(today.dayOfWeek() - 1) * 86400000);
    // Two local times compare by their wall times; a time in a zone against a local one would
    // convert the local one through the C library at every comparison: the week's start once.
    const qint64 weekStartMs = weekStart.toMSecsSinceEpoch();
    auto doneSince = [&](const QDateTime &t) {
        return t.timeSpec() == Qt::LocalTime ? t >= weekStart : t.toMSecsSinceEpoch() >= weekStartMs;
    };
    TaskStats stats;
    LocalClock clock;
    for (const Task &task : tasks) {
        switch (task.status) {
        case TaskStatus::progress:
            ++stats.inProgress;
            if (clock.dayOf(task.deadline) == today)
                ++stats.dueToday;
            break;
        case TaskStatus::overdue:
            ++stats.overdue;
            if (clock.dayOf(task.deadline) == today)
                ++stats.dueToday;
            break;
        case TaskStatus::done:
            if (task.completedAt && doneSince(*task.completedAt))
                ++stats.doneThisWeek;
            break;
        }
    }
    return stats;
}
