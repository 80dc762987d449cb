/*
 * Holds the rules of the task form as plain functions: the deadlines behind the quick dates, the
 * texts of chips and toasts, and the snapshot of the form's contents. Nothing here touches a
 * widget or keeps state, and the current time is passed in where a rule depends on it.
 * quickDateDeadline, quickDateOf and quickDateOffset belong together, so a change to the offsets
 * 0, 1 and 2 has to reach them all.
 */
#include "pages/widgets/task_edit/task_edit_rules.h"

#include "core/models/repeat_rule.h"
#include "core/utils/date_util.h"

#include <QTime>

namespace {

// The hour of now has no effect: on the 30th of a month of 31 days, 2 days give the 1st at
// 23:59:59, be it morning or night.
QDateTime endOfDayAfter(const QDateTime &now, int days)
{
    // Calendar days, not multiples of 24 hours: a day of 23 or 25 hours still counts as one.
    return QDateTime(localDate(now).addDays(days), QTime(23, 59, 59));
}

} // namespace

QDateTime defaultDeadlineForNewTask(const QDateTime &now)
{
    return endOfDayAfter(now, 2);
}

QDateTime quickDateDeadline(const QDateTime &now, int days)
{
    return endOfDayAfter(now, days);
}

// Reads a deadline back as a quick date, relative to now: one saved as tomorrow reads as today a
// day later. A past day, a day further off than two, or a time that isn't the end of the day is
// custom.
QuickDate quickDateOf(const QDateTime &deadline, const QDateTime &now)
{
    if (!isEndOfDay(deadline))
        return QuickDate::custom;
    const QDate day = localDate(deadline);
    const QDate today = localDate(now);
    for (const auto &[offset, member] :
        {std::pair {0, QuickDate::today}, std::pair {1, QuickDate::tomorrow}, std::pair {2, QuickDate::dayAfter}}) {
        if (day == today.addDays(offset))
            return member;
    }
    return QuickDate::custom;
}

std::optional<int> quickDateOffset(QuickDate date)
{
    switch (date) {
    case QuickDate::today:
        return 0;
    case QuickDate::tomorrow:
        return 1;
    case QuickDate::dayAfter:
        return 2;
    case QuickDate::custom:
        break;
    }
    return std::nullopt;
}

QString capDayText(const QDateTime &t)
{
    const QDate d = localDate(t);
    return QString::number(d.month()) + QLatin1Char('.') + QString::number(d.day());
}

QString repeatChipText(const std::optional<QString> &rule)
{
    if (!rule)
        return QStringLiteral("循环");
    // A rule without a label is shown as its raw text, so the chip still tells that one is set.
    return QStringLiteral("🔁 ") + repeatRuleLabel(rule).value_or(*rule);
}

QString repeatChosenToast(const std::optional<QString> &rule)
{
    if (!rule)
        return QStringLiteral("已取消循环");
    return QStringLiteral("已设") + repeatRuleLabel(rule).value_or(*rule)
        + QStringLiteral("循环：到期提醒，完成自动滚下一期");
}

QString registeredAtText(const std::optional<QDateTime> &createdAt)
{
    if (!createdAt)
        return QStringLiteral("登记时间：刚刚（保存时自动记录）");
    const QTime t = createdAt->toLocalTime().time();
    return QStringLiteral("登记时间 ") + fmtDate(*createdAt) + QLatin1Char(' ') + p2(t.hour()) + QLatin1Char(':')
        + p2(t.minute());
}

// Units change at 1024 and 1048576 bytes: 1023 gives "1023 B" and 1536 gives "1.5 KB". Rounding
// comes after the choice of unit, so 1048575 reads "1024.0 KB".
QString formatAttachmentBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576, 'f', 1) + QStringLiteral(" MB");
}

QString pendingLineText(int staged)
{
    return QStringLiteral("已暂存 ") + QString::number(staged) + QStringLiteral(" 个待挂附件 · 登记时一并入库");
}

// Three files accepted, two over the limit and one refused give "已添加 3 个待挂附件 · 跳过：超单批上限 2 个、类型不支持
// 1 个". The flag returned is true as soon as one file was accepted.
DropToast dropToast(const ExternalBatchTriage &triage)
{
    QStringList reasons;
    if (triage.overLimit > 0)
        reasons << QStringLiteral("超单批上限 ") + QString::number(triage.overLimit) + QStringLiteral(" 个");
    if (triage.refused > 0)
        reasons << QStringLiteral("类型不支持 ") + QString::number(triage.refused) + QStringLiteral(" 个");
    if (triage.tooLarge > 0)
        reasons << QStringLiteral("超 20MB ") + QString::number(triage.tooLarge) + QStringLiteral(" 个");
    const QString joined = reasons.join(QStringLiteral("、"));
    const int accepted = static_cast<int>(triage.accepted.size());
    if (accepted > 0) {
        QString text = QStringLiteral("已添加 ") + QString::number(accepted) + QStringLiteral(" 个待挂附件");
        if (!reasons.isEmpty())
            text += QStringLiteral(" · 跳过：") + joined;
        return {text, true};
    }
    return {QStringLiteral("未添加附件 · ") + joined, false};
}

QString saveToastText(const SaveReport &report)
{
    QString text;
    // An edit takes precedence, so a rule's category is named only for a new task.
    if (report.isEdit)
        text = QStringLiteral("任务已更新");
    else if (report.ruleCategory)
        text = QStringLiteral("任务已创建 · 按规则归入「") + *report.ruleCategory + QStringLiteral("」");
    else
        text = QStringLiteral("任务已创建");
    if (report.photos > 0)
        text += QStringLiteral(" · 已存 ") + QString::number(report.photos) + QStringLiteral(" 张现场照片 · ")
            + report.collectionText;
    if (report.files > 0)
        text += QStringLiteral(" · 已存 ") + QString::number(report.files) + QStringLiteral(" 个附件 · ")
            + report.collectionText;
    return text;
}

// Two snapshots are equal when the form's contents are. The null character between the parts keeps
// text that moves from one field to the next visible: "ab", "c" differs from "a", "bc". A missing
// department counts the same as an empty one, and the deadline is compared to the second.
QString formSnapshot(const FormSnapshotInput &input)
{
    QStringList parts {input.name, input.remark, input.category, input.department.value_or(QString()),
        input.deadline.toString(Qt::ISODate), input.partnersJson, input.checklistJson};
    // The field texts vary in number, so they come after the fixed parts.
    parts += input.fieldTexts;
    return parts.join(QChar(0));
}
