/*
 * Gives departments the same stored-list and validation treatment as categories, with no built-ins
 * and no protected default, so any listed department can be renamed.
 */
#include "core/logic/tasks/departments.h"

#include "core/logic/tasks/categories.h"
#include "core/logic/tasks/name_list_codec.h"
#include "core/utils/text_util.h"

namespace {

constexpr qsizetype kMaxDepartmentLength = 12;

} // namespace

std::optional<QString> normalizeDepartment(const std::optional<QString> &text)
{
    // Absent, empty and blank input all become nullopt, so callers have one form of "no
    // department" to test for.
    if (!text)
        return std::nullopt;
    const QString t = textutil::trimmed(*text);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QStringList decodeDepartments(const QString &text)
{
    // Entries that are not text are kept as text here, whereas the category list skips them.
    return namelist::decode(text, namelist::NonText::asText);
}

QString encodeDepartments(const QStringList &names)
{
    return namelist::encode(1, names);
}

std::optional<QString> validateNewDepartment(const QString &newName, const QStringList &current)
{
    const QString x = textutil::trimmed(newName);
    if (x.isEmpty())
        return QStringLiteral("科室名称不能为空");
    if (x.size() > kMaxDepartmentLength)
        return QStringLiteral("科室名称限 12 字以内");
    if (current.contains(x))
        return QStringLiteral("「%1」已存在").arg(x);
    return std::nullopt;
}

std::optional<QString> validateRenameDepartment(
    const QString &oldName, const QString &newName, const QStringList &current)
{
    if (!current.contains(oldName))
        return QStringLiteral("该科室不存在");
    const QString x = textutil::trimmed(newName);
    if (x.isEmpty())
        return QStringLiteral("科室名称不能为空");
    if (x.size() > kMaxDepartmentLength)
        return QStringLiteral("科室名称限 12 字以内");
    // A name equal to its old self after trimming is accepted; only a clash with another entry is
    // refused.
    if (x != oldName && current.contains(x))
        return QStringLiteral("「%1」与其他科室重名").arg(x);
    return std::nullopt;
}

QStringList removedDepartmentList(const QStringList &list, const QString &name)
{
    return removedCustomList(list, name);
}
