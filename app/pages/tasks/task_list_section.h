// The list part of the phone task list in one form: the section header with its count, then the
// timeline or the to-do list, or the empty view when the list of that form is empty. Keyed
// "mode-timeline" or "mode-todo". The page feeds it; it keeps its list view for its whole life so
// that rows are updated by id.
#pragma once

#include "pages/tasks/task_row_gestures.h"
#include "core/logic/tasks/task_selection.h"
#include "providers/task_providers.h"

#include <QWidget>

#include <functional>

class EmptyTimeline;
class ListErrorState;
class QVBoxLayout;
class SectionHeader;
class TimelineView;
class TodoListView;

class TaskListSection : public QWidget
{
    Q_OBJECT
public:
    TaskListSection(TaskListMode mode, TaskRowGestures gestures, QWidget *parent = nullptr);

    TaskListMode mode() const { return _mode; }
    // The subtitle's number: "N 条" (timeline) or "n 条 · 最新登记在前" (to-do).
    void setCount(int count);
    void setGroups(QList<TimelineGroupData> groups);
    void setTodo(QList<TaskLineItem> items, QDateTime now);
    void setDoneCollapsed(bool collapsed, std::function<void(bool)> onChanged);
    void setSelection(bool selectionMode, std::optional<TaskIdSet> selectedIds);
    // The empty view's clear action; empty while no filter is active.
    void setClearAction(std::function<void()> clear);
    // A failed read of the tasks: the error view with its retry stands in for the list and the
    // empty view, and the header gives no count. An empty text takes it away.
    void setReadError(const QString &text, std::function<void()> retry);
    // The list for the newest tasks is still being made: an empty list meanwhile says nothing of
    // them, so the empty view waits (the rows shown so far stay).
    void setPending(bool pending);
    ListErrorState *errorView() const { return _error; }

    TimelineView *timeline() const { return _timeline; }
    TodoListView *todo() const { return _todo; }
    bool showsEmpty() const;
    EmptyTimeline *emptyView() const { return _empty; }
    SectionHeader *header() const { return _header; }

    // Top margin of the section, for the slide of the mode switch.
    void setSlide(int pixels);

protected:
    bool event(QEvent *event) override;

private:
    void updateEmpty(bool empty);
    void showHeader();

    TaskListMode _mode;
    QVBoxLayout *_column;
    SectionHeader *_header = nullptr;
    int _count = -1;
    TimelineView *_timeline = nullptr;
    TodoListView *_todo = nullptr;
    EmptyTimeline *_empty = nullptr;
    ListErrorState *_error = nullptr;
    bool _failed = false;
    std::function<void()> _clear;
    bool _hasClear = false;
    bool _isEmpty = true;
    bool _pending = true; // until first fed: nothing is known of the tasks yet
};

// Two sections stacked in one place while the form changes: the incoming one fades in and slides up
// from 3 % of its height below, the outgoing one fades out, over 250 ms on the app's curve.
class TaskModeSwitcher : public QWidget
{
    Q_OBJECT
public:
    explicit TaskModeSwitcher(QWidget *parent = nullptr);
    // Takes the section over; animated unless it is the first.
    void show(TaskListSection *section);
    TaskListSection *current() const { return _current; }
    bool animating() const { return _outgoing != nullptr; }

private:
    TaskListSection *_current = nullptr;
    TaskListSection *_outgoing = nullptr;
};
