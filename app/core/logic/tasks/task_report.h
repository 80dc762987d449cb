// The plain-text report of one task, copied or shared from the task detail, the numbering of
// checklist rows it shares with the checklist view, the sending of the report, and three small rules
// of the home screen and of saving attachments: the today bar's date line and counters, and the
// toast that tells where a saved attachment was collected.
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"
#include "core/logic/host/attachment_share_files_native.h"
#include "core/logic/tasks/task_fields.h"
#include "core/models/checklist_item.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plugins {
class ShareSheet;
}

enum class TaskShareSend {
    systemShared, // copied, and the share sheet opened with the text
    systemSharedFiles, // the same, with files attached
    copiedOnly, // only copied: a platform without a share sheet
};

// The labelled lines of the report, joined by "\n", without a line break at the end. The task row's
// own remark, summary and partner list are used, also for a task worked in stages.
QString buildTaskPlainText(const Task &task, const QList<Attachment> &attachments, const TaskFieldValues &fields);

// "1. ☑ text" and so on, one line per row.
QStringList numberedChecklistLines(const QList<ChecklistItem> &rows);
// "1." for index 0.
QString checklistOrdinal(int index);

// Copies the text to the clipboard, then opens the share sheet with it (and the files, when there
// are any). A failure of either reaches the caller, who tells the user the text was copied.
QCoro::Task<TaskShareSend> sendTaskReport(plugins::ShareSheet &sheet, QList<ShareableFile> files, QString text);

// "今天 · 3月5日 星期四".
QString todayBarDateText(const QDateTime &now);
// Tasks in the overdue bucket for now.
int overdueTaskCount(const QList<Task> &tasks, const QDateTime &now);
// Tasks in the today or the overdue bucket.
int todayTodoCount(const QList<Task> &tasks, const QDateTime &now);

inline constexpr auto collectionTargetCabinet = "文件柜";
inline constexpr auto collectionTargetKnowledge = "知识库";

// An attachment of no task is collected in the cabinet and the knowledge base; a task's attachment
// in the knowledge base alone.
QStringList attachmentCollectionTargets(const std::optional<qint64> &taskId);
// "已存文件柜 · 已归集知识库"; "已保存" when no target gives a text.
QString collectionToastText(const QStringList &targets);
QString attachmentCollectionToastText(const std::optional<qint64> &taskId);
