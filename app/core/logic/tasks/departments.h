// Departments: the office units a task may be handled by. The list is stored in the synchronised row
// "sync_kv_departments" as {"v":1,"items":[…]} in the user's order; an absent row is the empty list.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The trimmed text; none for none or a blank text.
std::optional<QString> normalizeDepartment(const std::optional<QString> &text);

// The names of a stored text, trimmed, blank ones and repeats left out; an entry that is not a text
// becomes its text form (a number 7 is the name "7"), only null is passed over. Unreadable text gives
// the empty list.
QStringList decodeDepartments(const QString &text);
// {"v":1,"items":[names…]}, compact.
QString encodeDepartments(const QStringList &names);

// None when acceptable, else the message; the new name is trimmed first and compared exactly.
std::optional<QString> validateNewDepartment(const QString &newName, const QStringList &current);
std::optional<QString> validateRenameDepartment(
    const QString &oldName, const QString &newName, const QStringList &current);

// The list without the entries equal to name. Renaming uses renamedCustomList (categories.h).
QStringList removedDepartmentList(const QStringList &list, const QString &name);
