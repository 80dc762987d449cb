// The rules of the task edit sheet that need no widget: the default and quick deadlines and which
// quick date a deadline is, the texts the sheet writes (caps, registered-at line, repetition, the
// toasts of a save and of a drop, the pending line, byte sizes) and the form snapshot that tells
// whether the form holds unsaved input.
#pragma once

#include "core/db/tasks.h"
#include "core/logic/attachments/external_attachment_import.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The lit quick date cap: today, tomorrow, the day after, or a picked date of any other kind.
enum class QuickDate { today, tomorrow, dayAfter, custom };

// 23:59:59 of the calendar day two days after now.
QDateTime defaultDeadlineForNewTask(const QDateTime &now);
// 23:59:59 of the calendar day days after now.
QDateTime quickDateDeadline(const QDateTime &now, int days);
// custom for a deadline with a time of day; else today, tomorrow or dayAfter when it falls on one of
// the next three days, and custom for any other day.
QuickDate quickDateOf(const QDateTime &deadline, const QDateTime &now);
// The day offset of a quick date; none for custom.
std::optional<int> quickDateOffset(QuickDate date);

// "10.7": month and day without leading zeros.
QString capDayText(const QDateTime &t);

// "循环" without a rule, else "🔁 " and the rule's label, or the stored name itself when no rule
// has that name (it stays stored until the user picks another one).
QString repeatChipText(const std::optional<QString> &rule);
// "已设每周循环：到期提醒，完成自动滚下一期"; "已取消循环" for none.
QString repeatChosenToast(const std::optional<QString> &rule);

// "登记时间：刚刚（保存时自动记录）" for a new task, else "登记时间 10-07 周二 09:05".
QString registeredAtText(const std::optional<QDateTime> &createdAt);

// "1023 B", "1.5 KB", "20.0 MB".
QString formatAttachmentBytes(qint64 bytes);

// "已暂存 3 个待挂附件 · 登记时一并入库".
QString pendingLineText(int staged);

// The toast after a batch of dropped files, and whether it reports success (else it informs).
struct DropToast
{
    QString text;
    bool success = false;

    bool operator==(const DropToast &) const = default;
};
DropToast dropToast(const ExternalBatchTriage &triage);

// What a finished save reports: the head for a new task (with the rule's category when a keyword
// rule chose it) or an edit, then the photos and the files that were stored.
struct SaveReport
{
    bool isEdit = false;
    std::optional<QString> ruleCategory;
    int photos = 0;
    int files = 0;
    QString collectionText; // where an attachment of the task was collected ("已归集知识库")
};
QString saveToastText(const SaveReport &report);

// The texts the dirty test compares, in this order: name, remark, category, department, deadline,
// partners, checklist, then every custom field's text in the order the fields were created.
struct FormSnapshotInput
{
    QString name;
    QString remark;
    QString category;
    std::optional<QString> department;
    QDateTime deadline;
    QString partnersJson;
    QString checklistJson;
    QStringList fieldTexts;
};
// The texts joined by U+0000, untrimmed.
QString formSnapshot(const FormSnapshotInput &input);
