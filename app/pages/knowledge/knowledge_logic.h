// What the knowledge base lists: every attachment of a task or of a work-module record and every
// cabinet file tagged "依据", narrowed by the filter (all, task attachments, module attachments or
// one tag) and by the search text, with each row's subtitle saying where it comes from. Tags are
// read as the tag list they are, never as raw JSON text.
#pragma once

#include "core/db/attachments.h"
#include "core/db/module_items.h"
#include "core/db/tasks.h"

#include <QList>
#include <QString>
#include <QStringList>

inline const QString knowledgeTaskFilter = QStringLiteral("__task");
inline const QString knowledgeModuleFilter = QStringLiteral("__module");
inline const QString knowledgeBasisTag = QStringLiteral("依据");

struct KnowledgeRow
{
    Attachment attachment;
    QString subtitle;

    bool operator==(const KnowledgeRow &) const = default;
};

struct KnowledgeList
{
    QList<KnowledgeRow> shown; // in source order (newest created first)
    QStringList tagChips; // the distinct tags of the filtered list, in order of first appearance
};

// Whether the attachment belongs to the knowledge base and passes the filter key ("" for all).
bool knowledgeInScope(const Attachment &attachment, const QStringList &tags, const QString &filterKey);

// The lists of the attachments tab; tasks are the non-deleted ones, modules every record.
KnowledgeList buildKnowledgeList(const QList<Attachment> &attachments, const QList<Task> &tasks,
    const QList<ModuleItem> &records, const QString &filterKey, const QString &query);
