/*
 * Turns attachments, tasks and module records into display rows and tag chips. Each attachment
 * passes the scope and filter test, then adds its tags to the chips, then meets the search. Only
 * the survivors get a subtitle, looked up through id maps that are built once per call.
 */
#include "pages/knowledge/knowledge_logic.h"

#include "core/logic/cabinet/cabinet_file_filter.h"
#include "core/logic/records/module_schemas.h"

#include <QHash>
#include <QSet>

namespace {

// Most rows carry the same few tag texts (above all "[]"): each distinct text is parsed once.
class TagReader
{
public:
    // The reference points into this reader, and a later call may insert and move the hash
    // entries, so use it before asking for the next text.
    const QStringList &tagsOf(const QString &text)
    {
        if (text.isEmpty() || text == QLatin1String("[]"))
            return _none;
        auto it = _parsed.constFind(text);
        if (it == _parsed.constEnd())
            it = _parsed.insert(text, parseAttachmentTags(text));
        return *it;
    }

private:
    QStringList _none;
    QHash<QString, QStringList> _parsed;
};

QString subtitleOf(const Attachment &a, const QHash<qint64, QString> &taskNames,
    const QHash<qint64, const ModuleItem *> &records)
{
    // The module record is tested first, so an attachment with both ids is described by its
    // record. An id that is not in the map falls back to the general wording.
    if (a.moduleItemId) {
        const ModuleItem *record = records.value(*a.moduleItemId, nullptr);
        if (!record)
            return QStringLiteral("来自模块");
        const ModuleSchema *schema = kModuleSchemas().find(record->module);
        return QStringLiteral("来自") + (schema ? schema->label : QStringLiteral("模块")) + QStringLiteral(" · ")
            + record->title;
    }
    // With neither id, the row can only have passed knowledgeInScope through its basis tag.
    if (!a.taskId)
        return QStringLiteral("文件柜 · 依据");
    const auto it = taskNames.constFind(*a.taskId);
    return it == taskNames.constEnd() ? QStringLiteral("来自任务") : QStringLiteral("来自任务 · ") + *it;
}

} // namespace

bool knowledgeInScope(const Attachment &attachment, const QStringList &tags, const QString &filterKey)
{
    // Belonging is decided before the filter: a cabinet file tagged only "A" stays out even when
    // the filter is "A", while a task attachment with that tag passes.
    const bool belongs = attachment.taskId || attachment.moduleItemId || tags.contains(knowledgeBasisTag);
    if (!belongs)
        return false;
    if (filterKey.isEmpty())
        return true;
    if (filterKey == knowledgeTaskFilter)
        return attachment.taskId.has_value();
    if (filterKey == knowledgeModuleFilter)
        return attachment.moduleItemId.has_value();
    return tags.contains(filterKey);
}

KnowledgeList buildKnowledgeList(const QList<Attachment> &attachments, const QList<Task> &tasks,
    const QList<ModuleItem> &records, const QString &filterKey, const QString &query)
{
    // A query of spaces alone becomes empty and so counts as no search.
    const QString q = query.trimmed().toLower();
    TagReader reader;
    KnowledgeList out;
    QSet<QString> seenTags;
    QList<const Attachment *> kept;
    for (const Attachment &a : attachments) {
        const QStringList &tags = reader.tagsOf(a.tags);
        if (!knowledgeInScope(a, tags, filterKey))
            continue;
        // Chips are collected before the search test, so typing a query does not make them
        // disappear, though the filter key does narrow them.
        for (const QString &t : tags) {
            if (!seenTags.contains(t)) {
                seenTags.insert(t);
                out.tagChips.append(t);
            }
        }
        if (!q.isEmpty()) {
            bool match = a.name.toLower().contains(q);
            for (qsizetype i = 0; !match && i < tags.size(); ++i)
                match = tags.at(i).toLower().contains(q);
            if (!match)
                continue;
        }
        // Pointers into the caller's list avoid copying attachments that are dropped; they stay
        // valid because the list is not changed during the call.
        kept.append(&a);
    }
    // The chips may be filled even when no row is left; only the lookup maps are skipped.
    if (kept.isEmpty())
        return out;
    QHash<qint64, QString> taskNames;
    taskNames.reserve(tasks.size());
    for (const Task &t : tasks)
        taskNames.insert(t.id, t.name);
    QHash<qint64, const ModuleItem *> byId;
    byId.reserve(records.size());
    for (const ModuleItem &r : records)
        byId.insert(r.id, &r);
    out.shown.reserve(kept.size());
    for (const Attachment *a : kept)
        out.shown.append(KnowledgeRow {*a, subtitleOf(*a, taskNames, byId)});
    return out;
}
