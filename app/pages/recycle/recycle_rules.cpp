/*
 * Turns a deleted task and the caller's clock into the day count and the texts the recycle bin
 * shows. The functions keep no state and take the current time as an argument, so rows built with
 * the same value agree with each other; the meta line takes its last part from the day count.
 */
#include "pages/recycle/recycle_rules.h"

#include "core/models/checklist_item.h"
#include "core/utils/date_util.h"

#include <algorithm>

int recycleDaysLeft(const Task &task, const QDateTime &now)
{
    if (!task.deletedAt)
        return 0;
    // Calendar days between the two local dates; a difference of timestamps would count a task
    // deleted at 23:50 yesterday as deleted today at 00:10.
    const qint64 passed = task.deletedAt->toLocalTime().date().daysTo(now.toLocalTime().date());
    // Deleted 3 days ago gives 27 and 45 days ago gives -15, held at 0. A deletion date 2 days
    // ahead of now gives 32, held at 30.
    return static_cast<int>(std::clamp<qint64>(kRecycleKeepDays - passed, 0, kRecycleKeepDays));
}

QString recycleMetaLine(const Task &task, const QDateTime &now)
{
    QStringList parts;
    parts << QStringLiteral("登记 ") + fmtMd(task.createdAt);
    const QString category = task.category.trimmed();
    if (!category.isEmpty() && category != QStringLiteral("任务"))
        parts << category;
    parts << QStringLiteral("删除 ") + fmtMd(task.deletedAt.value_or(task.updatedAt));
    const int left = recycleDaysLeft(task, now);
    parts << (left > 0 ? QStringLiteral("剩 %1 天").arg(left) : QStringLiteral("今日到期"));
    return parts.join(QStringLiteral(" · "));
}

QString recycleChecklistSpan(const Task &task)
{
    const QList<ChecklistItem> items = ChecklistItem::listFromJson(task.checklist);
    const auto done = std::count_if(items.cbegin(), items.cend(), [](const ChecklistItem &i) { return i.done; });
    return QStringLiteral("%1/%2").arg(done).arg(items.size());
}

QString recyclePartnerLine(const PartnerUnit &unit)
{
    QStringList parts {unit.name};
    if (!unit.contact.isEmpty())
        parts << unit.contact;
    parts << (unit.received ? QStringLiteral("已收到") : QStringLiteral("待反馈"));
    return parts.join(QStringLiteral(" · "));
}
