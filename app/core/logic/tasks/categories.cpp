/*
 * Keeps the category list consistent between storage and the editors. Stored text is decoded to
 * names and encoded back through the shared name-list codec. An edit is expected to pass a
 * validate function first and then a list function, because the list functions check neither
 * length nor duplicates.
 */
#include "core/logic/tasks/categories.h"

#include "core/logic/tasks/name_list_codec.h"
#include "core/utils/json_util.h"
#include "core/utils/text_util.h"

namespace {

// Longest category name the editors accept, in UTF-16 code units.
constexpr qsizetype kMaxCategoryLength = 12;

} // namespace

const QStringList &builtinCategories()
{
    static const QStringList names {
        QStringLiteral("任务"),
        QStringLiteral("会议"),
        QStringLiteral("公文"),
        QStringLiteral("外出"),
        QStringLiteral("用章"),
        QStringLiteral("物资"),
        QStringLiteral("日程"),
    };
    return names;
}

QString defaultCategory()
{
    return QStringLiteral("任务");
}

QStringList allCategoryOptions(const QStringList &names)
{
    // This copy detaches on the first append, so the shared static list stays intact. Given "会议"
    // and "培训", the result is the seven built-ins plus "培训", eight entries.
    QStringList out = builtinCategories();
    for (const QString &name : names) {
        if (!builtinCategories().contains(name))
            out.append(name);
    }
    return out;
}

QStringList decodeCustomCategories(const QString &text)
{
    return namelist::decode(text, namelist::NonText::skip);
}

QString encodeCustomCategories(const QStringList &names)
{
    // The 2 is the number isCategoriesRowMigrated looks for; changing one without the other would
    // make freshly saved rows count as old.
    return namelist::encode(2, names);
}

bool isCategoriesRowMigrated(const QString &text)
{
    const std::optional<Json> value = jsonutil::parse(text);
    if (!value || !value->is_object())
        return false;
    const auto v = value->find("v");
    // Read as a double, so 2 and 2.0 both pass, while the string "2" fails is_number.
    return v != value->end() && v->is_number() && v->get<double>() == 2;
}

bool isCategoryRemovable(const QString &name)
{
    return name != defaultCategory();
}

std::optional<QString> validateNewCategory(const QString &newName, const QStringList &current)
{
    const QString x = textutil::trimmed(newName);
    if (x.isEmpty())
        return QStringLiteral("类目名称不能为空");
    // size() counts UTF-16 units, so a character outside the basic plane takes two: six of them
    // fit, seven make 14 and are refused.
    if (x.size() > kMaxCategoryLength)
        return QStringLiteral("类目名称限 12 字以内");
    if (current.contains(x))
        return QStringLiteral("「%1」已存在").arg(x);
    return std::nullopt;
}

std::optional<QString> validateRenameCategory(
    const QString &oldName, const QString &newName, const QStringList &current)
{
    if (oldName == defaultCategory())
        return QStringLiteral("「任务」为默认类目，不可改名");
    if (!current.contains(oldName))
        return QStringLiteral("该类目不存在");
    const QString x = textutil::trimmed(newName);
    if (x.isEmpty())
        return QStringLiteral("类目名称不能为空");
    if (x.size() > kMaxCategoryLength)
        return QStringLiteral("类目名称限 12 字以内");
    // Comparing with oldName first lets an unchanged name through: "外出" renamed to " 外出 " trimmed
    // is itself, not a duplicate.
    if (x != oldName && current.contains(x))
        return QStringLiteral("「%1」与其他类目重名").arg(x);
    return std::nullopt;
}

QStringList renamedCustomList(const QStringList &list, const QString &oldName, const QString &newName)
{
    const QString renamed = textutil::trimmed(newName);
    QStringList out;
    out.reserve(list.size());
    for (const QString &name : list)
        out.append(name == oldName ? renamed : name);
    return out;
}

QStringList removedCustomList(const QStringList &list, const QString &name)
{
    QStringList out;
    for (const QString &entry : list) {
        if (entry != name)
            out.append(entry);
    }
    return out;
}
