// The dialogs of the stage actions: the name of a new stage, a stage's new name and the question
// before a stage is deleted. They open through the dialog service of the context's navigator.
#pragma once

#include "core/logic/tasks/task_stages.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The trimmed name, or none when cancelled or left empty.
QCoro::Task<std::optional<QString>> showStageAddDialog(QWidget *context, QString defaultName);
QCoro::Task<std::optional<QString>> showStageRenameDialog(QWidget *context, TaskStage stage);
// True only for "删除".
QCoro::Task<bool> showStageDeleteConfirm(QWidget *context, TaskStage stage, QString targetName);

// "删除「name」" and its text, as the confirmation shows them.
QString stageDeleteTitle(const QString &stageName);
QString stageDeleteMessage(const QString &targetName);
