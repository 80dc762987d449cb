// Task categories: the seven built-ins, the stored category list ("sync_kv_work_categories") with its
// older forms, the checks of a new or renamed name with the messages the editors show, and the lists
// that result from renaming or removing a name.
//
// The current stored form is {"v":2,"items":[…]} holding the whole list in the user's order, built-ins
// included. Older releases stored only the names the user had added, as an object of another "v" or
// as a bare array; such a text reads as the built-ins followed by its names, and start-up rewrites it.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// "任务", "会议", "公文", "外出", "用章", "物资", "日程", in this order.
const QStringList &builtinCategories();
// "任务": the category of a task that has none chosen; it can be neither renamed nor removed.
QString defaultCategory();

// The seven built-ins in their order, then every name of the list that is not a built-in.
QStringList allCategoryOptions(const QStringList &names);

// The names of a stored text, trimmed, without blanks, non-texts or repeats (the first stays). Blank
// text, text that is not JSON, or a value that is neither an array nor an object whose "items" is an
// array gives the empty list.
QStringList decodeCustomCategories(const QString &text);
// {"v":2,"items":[names…]}, compact.
QString encodeCustomCategories(const QStringList &names);
// True only for a JSON object whose "v" is the number 2: the stored text is in the current form.
bool isCategoriesRowMigrated(const QString &text);

// False only for "任务".
bool isCategoryRemovable(const QString &name);

// None when the name may be added, else the message to show. The new name is trimmed first;
// comparisons with the list are exact.
std::optional<QString> validateNewCategory(const QString &newName, const QStringList &current);
std::optional<QString> validateRenameCategory(
    const QString &oldName, const QString &newName, const QStringList &current);

// The list with every entry equal to oldName replaced by the trimmed newName (departments too).
QStringList renamedCustomList(const QStringList &list, const QString &oldName, const QString &newName);
// The list without the entries equal to name.
QStringList removedCustomList(const QStringList &list, const QString &name);
