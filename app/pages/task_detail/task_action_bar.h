// The two buttons under a task's detail: "编辑" and "办结" while the task is open, "撤销办结" and
// "删除" once it is done. Taps are ignored while a write of the bar runs, so a double tap on "办结"
// never rolls a repeating task on twice.
#pragma once

#include "core/db/tasks.h"

#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QHBoxLayout;

class TaskActionBar : public QWidget
{
    Q_OBJECT
public:
    // onDeleted runs after a deletion (the desktop pane clears its selection); without it the bar
    // pops the detail route when there is one to pop.
    TaskActionBar(Task task, bool elevated, std::function<void()> onDeleted = {}, QWidget *parent = nullptr);
    void setTask(const Task &task);
    bool isBusy() const { return _busy; }

    QCoro::Task<> complete();
    QCoro::Task<> undoComplete(qint64 taskId);
    QCoro::Task<> remove();
    QCoro::Task<> edit();

private:
    void rebuild();

    Task _task;
    bool _elevated;
    std::function<void()> _onDeleted;
    bool _busy = false;
    std::optional<bool> _shownDone;
    QHBoxLayout *_row;
};
