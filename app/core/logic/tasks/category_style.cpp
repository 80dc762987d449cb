/*
 * Looks up a category's icon and colour in a fixed table by exact name after trimming, with one
 * shared fallback for names not in it.
 */
#include "core/logic/tasks/category_style.h"

#include "core/utils/text_util.h"

#include <array>

namespace {

struct Entry
{
    const char16_t *category;
    const char *icon;
    QRgb color;
};

// Names here must match the built-in category texts exactly; a built-in renamed elsewhere but not
// here would silently get the fallback style.
constexpr std::array<Entry, 7> kStyles {{
    {u"会议", "event", 0xFF0A84FF},
    {u"公文", "description", 0xFF5856D6},
    {u"外出", "directions_car", 0xFF30B15C},
    {u"用章", "approval", 0xFFFF453A},
    {u"物资", "inventory_2", 0xFFFF9F0A},
    {u"日程", "calendar_month", 0xFF32ADE6},
    {u"任务", "checklist", 0xFF0A84FF},
}};

constexpr QRgb kOtherColor = 0xFF0A84FF;

} // namespace

CategoryStyleData CategoryStyle::of(const QString &name)
{
    const QString key = textutil::trimmed(name);
    for (const Entry &e : kStyles) {
        if (key == QStringView(e.category))
            return {MaterialIcon {QString::fromLatin1(e.icon), false}, e.color};
    }
    return {MaterialIcon {QStringLiteral("category"), true}, kOtherColor};
}

QRgb CategoryStyle::colorOf(const QString &name)
{
    return of(name).color;
}
