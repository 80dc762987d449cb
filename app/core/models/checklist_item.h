// One row of a task's checklist, kept as a JSON list in the task's checklist column, and the pure
// list operations the task screens use to change a checklist. Every operation returns a new list and
// leaves its input alone; items are told apart by id, so the record has no value equality.
#pragma once

#include "core/utils/json_util.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct ChecklistItem
{
    QString id;
    QString text; // what is to be done
    bool done = false;
    std::optional<QDateTime> doneAt; // when it was ticked
    QList<qint64> attIds; // attachments of this item, in the order attached
    std::optional<QString> stage; // the task stage it belongs to; none for no stage

    // "c", the current time in microseconds since the epoch in base 36, and five base-36 digits of
    // a random number below 2^24.
    static QString newId();

    // {"id", "text", "done", "doneAt"} always ("doneAt" "" while unticked), then "attIds" when there
    // are any and "stage" when it is a non-empty text.
    Json toJson() const;
    // Tolerant: every key may be missing; see the rules beside the implementation.
    static ChecklistItem fromJson(const Json &object);

    // Compact JSON array of the items whose text is not blank, in order.
    static QString listToJson(const QList<ChecklistItem> &items);
    // The items of a stored text; no text, bad JSON or anything but an array gives the empty list.
    // Items with a blank text are dropped.
    static QList<ChecklistItem> listFromJson(const std::optional<QString> &text);

    // Ticks or unticks every item with this id; ticking stamps doneAt with now, unticking clears it.
    static QList<ChecklistItem> toggle(const QList<ChecklistItem> &items, const QString &id, const QDateTime &now);
    // Gives every item with this id the trimmed text; a blank text changes nothing.
    static QList<ChecklistItem> rename(const QList<ChecklistItem> &items, const QString &id, const QString &newText);
    // Moves one shown item from oldIndex to newIndex (both counted among the shown items, newIndex
    // after the item was taken out); items not shown keep their places. Shown are all items, or
    // those whose id is in visibleIds. An oldIndex out of range returns the input list itself.
    static QList<ChecklistItem> reorder(const QList<ChecklistItem> &items, int oldIndex, int newIndex,
        const std::optional<QStringList> &visibleIds = std::nullopt);
    // Appends the attachment to every item with this id that does not hold it yet.
    static QList<ChecklistItem> attachImage(const QList<ChecklistItem> &items, const QString &id, qint64 attachmentId);
    // Removes the attachments from every item with this id; an empty id list returns the input itself.
    static QList<ChecklistItem> detachImages(
        const QList<ChecklistItem> &items, const QString &id, const QList<qint64> &attachmentIds);
    // (ticked, all) or none for an empty list.
    static std::optional<std::pair<int, int>> summary(const QList<ChecklistItem> &items);
};

// Reads the stored texts of one checklist as they come, one after another, with the result of
// ChecklistItem::listFromJson, keeping what it read last: an element whose JSON is byte for byte
// one of the last text's is not parsed again. A checklist of a thousand rows stored again with one
// row ticked costs the parse of that row, not of the thousand.
class ChecklistReader
{
public:
    const QList<ChecklistItem> &read(const std::optional<QString> &text);

private:
    bool _read = false;
    std::optional<QString> _text;
    QList<ChecklistItem> _items;
    // The last text's elements by their bytes; none for an element that gives no item.
    QHash<QByteArray, std::optional<ChecklistItem>> _elements;
};
