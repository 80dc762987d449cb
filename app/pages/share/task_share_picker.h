// The dialog that shares one task, as a plain-text report (copied, or handed to the share sheet
// with the task's pictures) or as the event card; and the task list's single and batch shares.
#pragma once

#include "core/db/tasks.h"

#include <QDateTime>
#include <QList>

#include <qcoro/qcorotask.h>

class QWidget;

// The dialog "task-share-picker"; completes when it closes (after the event card it led to, if any).
QCoro::Task<> showTaskSharePicker(QWidget *context, QDateTime now, Task task);
// Reads the task and opens the picker with the current time; a missing task does nothing.
QCoro::Task<> shareTaskById(QWidget *page, qint64 id);
// One id: the picker. Several: a toast, then one event card sheet after another, missing tasks skipped.
QCoro::Task<> shareTasksAsEventCards(QWidget *page, QList<qint64> ids);
