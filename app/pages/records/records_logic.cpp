/*
 * Works out, from plain values alone, what the Records tab shows. The option list is narrowed to
 * record categories, an index picks one name, the tasks under that name are grouped, and each row
 * with field values gets a short summary. A separate merge joins field values read from the store
 * with edits made meanwhile. Nothing is kept between calls except the constant list of names.
 */
#include "pages/records/records_logic.h"

#include "core/logic/tasks/categories.h"
#include "core/logic/tasks/timeline.h"

#include <QHash>

#include <algorithm>

namespace {

// The list is built on the first call, so it is ready even when another file's static initialiser
// asks for it, and the returned reference stays valid for the whole run.
const QStringList &recordBuiltins()
{
    static const QStringList names = {QStringLiteral("会议"), QStringLiteral("外出"), QStringLiteral("用章"),
        QStringLiteral("物资"), QStringLiteral("公文")};
    return names;
}

// taskFieldSummary with the category's own field names looked up once: the first two shown pairs of
// orderedTaskFieldEntries, found without building the rest.
QString summaryOf(const QStringList &own, const TaskFieldValues &values)
{
    if (values.isEmpty())
        return {};
    QString out;
    int taken = 0;
    // A blank value takes neither of the two places, and the separator goes only before the second
    // pair. With A = "  ", B = " x " and C = "y" the result is "B：x · C：y".
    auto take = [&](const QString &name, const QString &value) {
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty())
            return;
        if (taken++ > 0)
            out += QStringLiteral(" · ");
        out += name + QStringLiteral("：") + trimmed;
    };
    // The category's own names come first, in their own order; the remaining stored pairs follow
    // in stored order. The limit is tested before each pair, so a third is never added.
    for (const QString &name : own) {
        if (taken == 2)
            return out;
        if (const QString *value = values.find(name))
            take(name, *value);
    }
    for (const auto &[name, value] : values) {
        if (taken == 2)
            return out;
        // Own names were handled by the loop above and would otherwise appear twice.
        if (!own.contains(name))
            take(name, value);
    }
    return out;
}

} // namespace

const QStringList &defaultRecordCategories()
{
    return recordBuiltins();
}

QStringList recordCategoriesOf(const QStringList &options)
{
    const QStringList &builtins = builtinCategories();
    QStringList out;
    // Walking the fixed list sets the order and yields each of these names once, even if the
    // options repeat it.
    for (const QString &name : recordBuiltins())
        if (options.contains(name))
            out << name;
    for (const QString &name : options)
        if (!builtins.contains(name))
            out << name;
    return out.isEmpty() ? recordBuiltins() : out;
}

QString recordCategoryAt(int index, const std::optional<QStringList> &list)
{
    const QStringList &names = list && !list->isEmpty() ? *list : recordBuiltins();
    // The chosen list has at least one name, so the clamp bounds are valid: of five names, index 7
    // gives the last and -1 the first.
    const int last = int(names.size()) - 1;
    return names.at(std::clamp(index, 0, last));
}

QString taskFieldSummary(const QString &category, const TaskFieldValues &values)
{
    const QList<TaskFieldEntry> entries = orderedTaskFieldEntries(category, values);
    QStringList parts;
    for (qsizetype i = 0; i < entries.size() && i < 2; ++i)
        parts << entries.at(i).first + QStringLiteral("：") + entries.at(i).second;
    return parts.join(QStringLiteral(" · "));
}

TaskLineItem withFieldSummary(const TaskLineItem &item, const QString &summary)
{
    TaskLineItem out = item;
    out.subParts.append(SubPart(QStringLiteral(" · ") + summary, true, std::nullopt));
    return out;
}

QList<TimelineGroupData> recordTimelineGroups(const QList<Task> &tasks, const QString &category,
    const QDateTime &now, const QSet<qint64> &attachmentTaskIds, const QSet<qint64> &demoTaskIds,
    const TaskFieldsMap &fieldValues)
{
    const QString name = category.trimmed();
    QList<Task> taken;
    for (const Task &t : tasks)
        if (t.category.trimmed() == name)
            taken.append(t);
    QList<TimelineGroupData> groups = buildTimelineGroups(taken, now, attachmentTaskIds, demoTaskIds);
    if (fieldValues.isEmpty())
        return groups;
    // The stored map is searched by walking it; thousands of rows need a hash of it.
    QHash<QString, const TaskFieldValues *> byTask;
    // The hash holds pointers into fieldValues, so that map must stay unchanged until the loop
    // below ends.
    byTask.reserve(fieldValues.size());
    for (const auto &entry : fieldValues)
        byTask.insert(entry.first, &entry.second);
    const QStringList own = taskFieldKeysFor(name);
    for (TimelineGroupData &group : groups) {
        for (TaskLineItem &item : group.items) {
            // Field values are keyed by the task id as decimal text: id 42 is looked up as "42".
            const TaskFieldValues *values = byTask.value(QString::number(item.id), nullptr);
            if (!values)
                continue;
            const QString summary = summaryOf(own, *values);
            if (!summary.isEmpty())
                item.subParts.append(SubPart(QStringLiteral(" · ") + summary, true, std::nullopt));
        }
    }
    return groups;
}

QList<int> recordCategoryCounts(const QStringList &names, const QList<Task> &tasks)
{
    QHash<QString, int> byName;
    for (const Task &t : tasks)
        ++byName[t.category.trimmed()];
    QList<int> counts;
    // A name without tasks reads as 0.
    for (const QString &n : names)
        counts << byName.value(n);
    return counts;
}

TaskFieldsMap mergeLoadedTaskFields(
    const TaskFieldsMap &loaded, const TaskFieldsMap &cacheAtStart, const TaskFieldsMap &cacheNow)
{
    TaskFieldsMap out = loaded;
    // Walked in stored order, so the result's order never depends on hashing.
    for (const auto &[key, after] : cacheNow) {
        // Example: loaded {1:a, 2:b, 3:c}, at start {1:a, 2:b}, now {1:z}. Entry 1 changed and
        // becomes z, entry 2 was removed and is dropped below, and entry 3 stays as loaded.
        const TaskFieldValues *before = cacheAtStart.find(key);
        if (!before || !(*before == after))
            out.insert(key, after);
    }
    for (const auto &e : cacheAtStart)
        if (!cacheNow.contains(e.first))
            out.remove(e.first);
    return out;
}
