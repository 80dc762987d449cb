// What a task row shows of its checklist, read straight from the stored text: each item's text and
// whether it is done, by the same rules as ChecklistItem::listFromJson (items with a blank text left
// out; bad text gives no items). The timeline reads every task's checklist on every rebuild, so this
// reads the JSON as a stream of events instead of building the whole document and every item.
#pragma once

#include <QList>
#include <QString>

#include <optional>

class RowChecklist;

struct ChecklistDigestItem
{
    QString text;
    bool done = false;

    bool operator==(const ChecklistDigestItem &) const = default;
};

QList<ChecklistDigestItem> checklistDigest(const std::optional<QString> &text);

// The same, remembered by text for the UI thread: between two rebuilds of a long list nearly every
// checklist text is unchanged, so each distinct text is read once. The memory is bounded.
QList<ChecklistDigestItem> cachedChecklistDigest(const QString &text);

// The row's texts of a checklist with these items.
RowChecklist rowChecklist(const QList<ChecklistDigestItem> &items);

// The same, remembered with the digest: rows of equal checklists share these texts and a rebuild
// makes none of them anew. Nothing for a checklist without items.
RowChecklist cachedRowChecklist(const QString &text);
