#include "core/logic/tasks/task_search.h"

#include "core/models/checklist_item.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace {

// The lower-cased item texts of one checklist text, joined by a unit separator (no typed key can
// hold it, so a match never spans two items). Decoding is by far the dearest part of a query, and
// a search re-runs on every keystroke over the same texts, so decoded lists are kept by their text.
const QString &checklistHaystack(const QString &text)
{
    static QHash<QString, QString> cache;
    if (auto it = cache.constFind(text); it != cache.constEnd())
        return *it;
    // Bounded: edits make new texts, and old ones would otherwise stay for the whole run.
    if (cache.size() > 40000)
        cache.clear();
    QString joined;
    const QList<ChecklistItem> items = ChecklistItem::listFromJson(text);
    for (const ChecklistItem &item : items) {
        if (!joined.isEmpty())
            joined += QChar(0x1F);
        joined += item.text.toLower();
    }
    return *cache.insert(text, joined);
}

// Case-folded comparison first, with no copy of the field; only a candidate pays for the lower-cased
// copy that decides (folding and lower-casing agree for all but a few letters).
bool containsLower(const QString &field, const QString &key)
{
    return !field.isEmpty() && field.contains(key, Qt::CaseInsensitive) && field.toLower().contains(key);
}

} // namespace

QList<Task> filterTasksByKeyword(const QList<Task> &tasks, const QString &query)
{
    // Sorted by index, so no task is copied more than once.
    QList<int> order(tasks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return tasks[a].deadline < tasks[b].deadline; });
    const QString key = query.trimmed().toLower();
    QList<Task> hits;
    if (key.isEmpty()) {
        hits.reserve(tasks.size());
        for (int i : std::as_const(order))
            hits.append(tasks[i]);
        return hits;
    }
    for (int i : std::as_const(order)) {
        const Task &t = tasks[i];
        bool match = containsLower(t.name, key) || containsLower(t.remark, key) || containsLower(t.code, key)
            || containsLower(t.category, key);
        if (!match && t.checklist && !t.checklist->isEmpty())
            match = checklistHaystack(*t.checklist).contains(key);
        if (match)
            hits.append(t);
    }
    return hits;
}
