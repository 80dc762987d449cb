// What the stored template lists (document and notification templates) have in common: the id a new
// template gets, the stored text's "items" array, replacing or removing a template by id, and the
// check of a typed name against the others of the list. A template type here has `id` and `name`.
#pragma once

#include "core/utils/json_util.h"

#include <QList>
#include <QString>

#include <optional>

namespace templatelist {

// prefix, the current time in epoch milliseconds in base 36, and a random number below 2^24 in base
// 36 padded to at least four digits.
QString newId(const QString &prefix);

// The "items" array of a stored text whose top level is an object; none when the text is blank or
// unreadable, or has no such array.
std::optional<Json> storedItems(const QString &text);

// None when valid, else the message: the trimmed name must not be empty, be at most maxLength long
// (tooLong is said otherwise) and differ from the other names (takenNames holds those of the records
// other than the one being edited).
std::optional<QString> nameProblem(const QString &name, qsizetype maxLength, const QString &tooLong,
    const QStringList &takenNames);

// The first record of the same id replaced, or the record appended.
template<class T> QList<T> upsertById(const QList<T> &records, const T &item)
{
    QList<T> out = records;
    for (T &t : out) {
        if (t.id == item.id) {
            t = item;
            return out;
        }
    }
    out.append(item);
    return out;
}

template<class T> QList<T> removeById(const QList<T> &records, const QString &id)
{
    QList<T> out;
    for (const T &t : records) {
        if (t.id != id)
            out.append(t);
    }
    return out;
}

// The names of the records other than the one of editingId (none: every record).
template<class T> QStringList otherNames(const QList<T> &records, const std::optional<QString> &editingId)
{
    QStringList names;
    for (const T &t : records) {
        if (t.id != editingId)
            names.append(t.name);
    }
    return names;
}

} // namespace templatelist
