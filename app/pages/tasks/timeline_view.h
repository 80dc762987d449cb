// The grouped timeline of tasks: one block per group (overdue, today, later, done) with its head and,
// while open, one TaskCard per task, a thin axis down the left edge through every status node, and
// a footer hint. Only the done group folds; it starts folded whenever it appears and keeps its flag
// by bucket while it stays. Rows exist only in view plus a margin, and a new list of groups
// refreshes only the rows whose record, hairline or selection changed. The owner gives the groups,
// the gestures and the selection, and performs every change.
#pragma once

#include "pages/tasks/task_list_column.h"

#include <QHash>

class PaintBox;

class TimelineView : public TaskListColumn
{
    Q_OBJECT
public:
    TimelineView(QString footerHint, TaskRowGestures gestures, QWidget *parent = nullptr);

    // The groups in display order.
    void setGroups(QList<TimelineGroupData> groups);

    const QList<TimelineGroupData> &groups() const { return _groups; }
    // Whether the group of the bucket shows its rows (false for a bucket not in the view).
    bool isGroupExpanded(TimelineBucket bucket) const;
    // The head's toggle, as a tap on the head does it.
    void toggleGroup(TimelineBucket bucket);

    // Once the event loop is free, makes a head and a row of every part out of sight and draws
    // them, so that the fonts, their shaping and a row's first layout are ready when a list
    // arrives: called by a screen that will show the timeline, before its rows are read.
    static void warmUpSoon(QWidget *owner);

    // The entry keys of the lazy column: a task row's key is its id.
    static Key rowKey(qint64 id) { return Key(id); }
    static Key headKey(TimelineBucket bucket) { return (Key(1) << 62) | Key(bucket); }

protected:
    QWidget *createEntry(int index) override;
    void updateEntry(QWidget *widget, int index) override;
    bool canReuse(const QWidget *spare, int index) const override;
    void afterLayout() override;

private:
    struct Spec
    {
        enum Kind { head, row, footer } kind;
        int group = 0;
        int item = 0;
        bool hairline = false;
    };
    void rebuild() override;

    QList<TimelineGroupData> _groups;
    QHash<TimelineBucket, bool> _expanded;
    QList<Spec> _specs;
    PaintBox *_axis;
    QList<PaintBox *> _todayLines;
};
