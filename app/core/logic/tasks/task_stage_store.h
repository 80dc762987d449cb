// The stored side of task stages: the routines that read and change the settings row
// "sync_kv_task_stages". Each change reads the whole row, changes one task's record and writes the
// row back inside one transaction, so two changes never interleave. None of them asks for a push:
// the sync engine watches this row itself. The routines return the task's new record, which the
// calling screen puts into the stage cache (TaskStagesCacheNotifier::setTask).
//
// The task key is the task id as decimal text, used exactly as given; where a routine needs the task
// row it reads the key back as a number (a key that is not one finds no task).
#pragma once

#include "core/logic/tasks/task_stages.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class AppDatabase;

// Every stored record; empty when the row is absent.
QCoro::Task<TaskStagesMap> getTaskStagesOnce(AppDatabase &db);

// The task's record; a task without one gets one stage "阶段1".
QCoro::Task<TaskStageRecord> enableMultiStages(AppDatabase &db, QString taskKey);
// Removes the record; the first stage's own summary, partners, remark and checklist binding go back
// to the task. Content of later stages is not carried over (screens ask hasContentBeyondFirstStage).
QCoro::Task<> disableMultiStages(AppDatabase &db, QString taskKey);
// The record and the new stage's id.
QCoro::Task<std::pair<TaskStageRecord, QString>> addStage(AppDatabase &db, QString taskKey, QString name);
QCoro::Task<std::optional<TaskStageRecord>> renameStage(
    AppDatabase &db, QString taskKey, QString stageId, QString newName);
// Hands the stage's attachments, notices, summary, remark and checklist rows to the stage before it
// (the second stage when the first goes). The last stage and an unknown id are never deleted: the
// record is returned unchanged and nothing is written.
QCoro::Task<std::optional<TaskStageRecord>> deleteStage(AppDatabase &db, QString taskKey, QString stageId);
QCoro::Task<std::optional<TaskStageRecord>> setAttachmentStage(
    AppDatabase &db, QString taskKey, qint64 attachmentId, QString stageId);
// Writes only when the task's record binds the attachment.
QCoro::Task<std::optional<TaskStageRecord>> removeAttachmentBinding(
    AppDatabase &db, QString taskKey, qint64 attachmentId);
QCoro::Task<std::optional<TaskStageRecord>> setStageSummary(
    AppDatabase &db, QString taskKey, QString stageId, QString text);
QCoro::Task<std::optional<TaskStageRecord>> setStageRemark(
    AppDatabase &db, QString taskKey, QString stageId, QString text);
QCoro::Task<std::optional<TaskStageRecord>> setStageNotices(
    AppDatabase &db, QString taskKey, QString stageId, QList<PartnerUnit> units);
