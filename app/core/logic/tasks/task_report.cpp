/*
 * Builds the labelled text of one task from its row, its attachments and its field values, and
 * hands a finished text to the clipboard and the share sheet. The checklist and the partner list
 * are decoded anew from the row passed in, and no result is kept between calls. The bar's date
 * line and counters take the present time from the caller, and the toast is worded from a list of
 * targets, so each routine's answer follows from its arguments.
 */
#include "core/logic/tasks/task_report.h"

#include "core/logic/tasks/timeline.h"
#include "core/models/partner_unit.h"
#include "core/utils/date_util.h"
#include "core/utils/text_util.h"

#include "platform/plugins/share_sheet.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// "2026-03-09 14:05", or the date alone for a whole-day time.
QString reportDateTime(const QDateTime &t)
{
    // Converted before anything is read from it, so the date, the whole-day test and the clock
    // time speak of the same local day; a late UTC time may already be the next day here.
    const QDateTime local = t.toLocalTime();
    const QDate d = local.date();
    QString out = QString::number(d.year()) + QLatin1Char('-') + p2(d.month()) + QLatin1Char('-') + p2(d.day());
    if (!isEndOfDay(local))
        out += QLatin1Char(' ') + p2(local.time().hour()) + QLatin1Char(':') + p2(local.time().minute());
    return out;
}

// Used for checklist rows and partner lines alike, so a ticked entry looks the same in both parts
// of the report.
const QString kBallotChecked = QStringLiteral("☑");
const QString kBallotEmpty = QStringLiteral("☐");

} // namespace

QString checklistOrdinal(int index)
{
    return QString::number(index + 1) + QLatin1Char('.');
}

QStringList numberedChecklistLines(const QList<ChecklistItem> &rows)
{
    QStringList lines;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A second row that is open and reads "call" becomes "2. ☐ call".
        lines.append(checklistOrdinal(int(i)) + QLatin1Char(' ') + (rows[i].done ? kBallotChecked : kBallotEmpty)
            + QLatin1Char(' ') + rows[i].text);
    }
    return lines;
}

// The order of the lines is fixed. Code and remark leave no trace when blank, while subtasks,
// attachments, partners and summary keep their label and say 无, so the reader sees that there are
// none.
QString buildTaskPlainText(const Task &task, const QList<Attachment> &attachments, const TaskFieldValues &fields)
{
    QStringList lines;
    lines.append(QStringLiteral("【任务】") + task.name);
    lines.append(QStringLiteral("【状态】") + enumLabel(task.status));
    lines.append(QStringLiteral("【登记】") + reportDateTime(task.createdAt));
    lines.append(QStringLiteral("【截止】") + reportDateTime(task.deadline));

    const QString code = textutil::trimmed(task.code);
    if (!code.isEmpty())
        lines.append(QStringLiteral("【编号】") + code);

    for (const auto &[name, value] : orderedTaskFieldEntries(task.category, fields))
        lines.append(name + QStringLiteral("：") + value);

    const QString remark = textutil::trimmed(task.remark);
    if (!remark.isEmpty()) {
        // The label gets a line of its own because a remark may itself run over several lines.
        lines.append(QStringLiteral("【备注】"));
        lines.append(remark);
    }

    // A checklist that cannot be read decodes to no rows and is reported as 无, like an empty one.
    const QList<ChecklistItem> rows = ChecklistItem::listFromJson(task.checklist);
    if (rows.isEmpty()) {
        lines.append(QStringLiteral("【子任务】无"));
    } else {
        int done = 0;
        for (const ChecklistItem &row : rows)
            done += row.done ? 1 : 0;
        // Ticked rows over all rows: two of five gives "2/5", followed by the five rows.
        lines.append(
            QStringLiteral("【子任务】") + QString::number(done) + QLatin1Char('/') + QString::number(rows.size()));
        lines.append(numberedChecklistLines(rows));
    }

    if (attachments.isEmpty()) {
        lines.append(QStringLiteral("【附件】无"));
    } else {
        lines.append(QStringLiteral("【附件】共 ") + QString::number(attachments.size()) + QStringLiteral(" 个"));
        // Only names appear in the text; the files themselves travel through sendTaskReport.
        for (const Attachment &a : attachments)
            lines.append(QStringLiteral("- ") + a.name);
    }

    const QList<PartnerUnit> units = PartnerUnit::listFromJson(task.partners);
    if (units.isEmpty()) {
        lines.append(QStringLiteral("【通知清单】无"));
    } else {
        int received = 0;
        for (const PartnerUnit &u : units)
            received += u.received ? 1 : 0;
        lines.append(QStringLiteral("【通知清单】已收到 ") + QString::number(received) + QLatin1Char('/')
            + QString::number(units.size()));
        for (const PartnerUnit &u : units) {
            // With a contact the line reads "☑ name · contact"; a blank contact drops the
            // separator too.
            QString line = (u.received ? kBallotChecked : kBallotEmpty) + QLatin1Char(' ') + u.name;
            const QString contact = textutil::trimmed(u.contact);
            if (!contact.isEmpty())
                line += QStringLiteral(" · ") + contact;
            lines.append(line);
        }
    }

    const QString summary = textutil::trimmed(task.workSummary);
    if (summary.isEmpty()) {
        lines.append(QStringLiteral("【工作小结】无"));
    } else {
        lines.append(QStringLiteral("【工作小结】"));
        lines.append(summary);
    }
    return lines.join(QLatin1Char('\n'));
}

// Text and files are taken by value because the coroutine still lives after its caller moves on.
// The sheet is held by reference and must outlive the returned task.
QCoro::Task<TaskShareSend> sendTaskReport(plugins::ShareSheet &sheet, QList<ShareableFile> files, QString text)
{
    // The clipboard of this toolkit takes the text at once; nothing is left to wait for.
    QGuiApplication::clipboard()->setText(text);
    plugins::ShareRequest request;
    request.text = text;
    for (const ShareableFile &file : files)
        request.files.append(plugins::ShareFile {file.path, file.mimeType});
    // The result is derived from the request alone: it tells whether files went along, not what
    // the user did in the sheet.
    const bool withFiles = !request.files.isEmpty();
    auto open = sheet.share(request);
    co_await open;
    co_return withFiles ? TaskShareSend::systemSharedFiles : TaskShareSend::systemShared;
}

QString todayBarDateText(const QDateTime &now)
{
    static const char16_t *const names[]
        = {u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六", u"星期日"};
    const QDate d = localDate(now);
    // Qt counts weekdays from 1 for Monday to 7 for Sunday, so Thursday, 4, reads names[3]. An
    // invalid date has weekday 0 and no entry, so now must be valid.
    return QStringLiteral("今天 · ") + QString::number(d.month()) + QStringLiteral("月") + QString::number(d.day())
        + QStringLiteral("日 ") + QString::fromUtf16(names[d.dayOfWeek() - 1]);
}

int overdueTaskCount(const QList<Task> &tasks, const QDateTime &now)
{
    int count = 0;
    for (const Task &task : tasks)
        count += taskBucketOf(task, now) == TimelineBucket::overdue ? 1 : 0;
    return count;
}

// Late tasks count here too, so for the same list and time this is never below overdueTaskCount.
int todayTodoCount(const QList<Task> &tasks, const QDateTime &now)
{
    int count = 0;
    for (const Task &task : tasks) {
        const TimelineBucket bucket = taskBucketOf(task, now);
        count += bucket == TimelineBucket::today || bucket == TimelineBucket::overdue ? 1 : 0;
    }
    return count;
}

QStringList attachmentCollectionTargets(const std::optional<qint64> &taskId)
{
    // Only the presence of an id decides; its value is not read.
    if (taskId)
        return {QString::fromUtf8(collectionTargetKnowledge)};
    return {QString::fromUtf8(collectionTargetCabinet), QString::fromUtf8(collectionTargetKnowledge)};
}

QString collectionToastText(const QStringList &targets)
{
    QStringList parts;
    // Parts follow the order of the targets, and an unknown target is passed over without a text.
    for (const QString &target : targets) {
        if (target == QString::fromUtf8(collectionTargetCabinet))
            parts.append(QStringLiteral("已存文件柜"));
        else if (target == QString::fromUtf8(collectionTargetKnowledge))
            parts.append(QStringLiteral("已归集知识库"));
    }
    return parts.isEmpty() ? QStringLiteral("已保存") : parts.join(QStringLiteral(" · "));
}

QString attachmentCollectionToastText(const std::optional<qint64> &taskId)
{
    return collectionToastText(attachmentCollectionTargets(taskId));
}
