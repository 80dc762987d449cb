// The grouped timeline of tasks: one block per group (overdue, today, later, done) with its head and,
// while open, one TaskCard per task, a thin axis down the left edge through every status node, and
// a footer hint. Only the done group folds; it starts folded whenever it appears and keeps its flag
// by bucket while it stays. Rows exist only in view plus a margin, and a new list of groups
// refreshes only the rows whose record, hairline or selection changed. The owner gives the groups,
// the gestures and the selection, and performs every change.
#pragma once

#include "pages/tasks/lazy_column.h"
#include "pages/tasks/task_row_gestures.h"
#include "pages/tasks/task_selection.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

class PaintBox;

class TimelineView : public LazyColumn
{
    Q_OBJECT
public:
    TimelineView(QString footerHint, TaskRowGestures gestures, QWidget *parent = nullptr);

    // The groups in display order; selectedIds none: no row is selected.
    void setGroups(QList<TimelineGroupData> groups);
    void setSelection(bool selectionMode, std::optional<TaskIdSet> selectedIds);

    const QList<TimelineGroupData> &groups() const { return _groups; }
    bool selectionMode() const { return _selectionMode; }
    // Whether the group of the bucket shows its rows (false for a bucket not in the view).
    bool isGroupExpanded(TimelineBucket bucket) const;
    // The head's toggle, as a tap on the head does it.
    void toggleGroup(TimelineBucket bucket);

    static QString bucketKeyName(TimelineBucket bucket);

protected:
    QWidget *createEntry(int index) override;
    void updateEntry(QWidget *widget, int index) override;
    void afterLayout() override;

private:
    struct Spec
    {
        enum Kind { head, row, footer } kind;
        int group = 0;
        int item = 0;
        bool hairline = false;
    };
    void rebuild(QSet<QString> changed);

    QString _footerHint;
    std::shared_ptr<TaskRowGestures> _gestures;
    QList<TimelineGroupData> _groups;
    bool _selectionMode = false;
    std::optional<QSet<qint64>> _selected;
    QHash<TimelineBucket, bool> _expanded;
    QList<Spec> _specs;
    struct RowShown
    {
        TaskLineItem item;
        bool hairline = false;
        bool selected = false;
        bool operator==(const RowShown &) const = default;
    };
    struct HeadShown
    {
        QString title;
        int count = 0;
        bool expanded = false;
        bool isFirst = false;
        bool operator==(const HeadShown &) const = default;
    };
    // What each entry showed last, so a new list refreshes only what changed.
    QHash<qint64, RowShown> _shownRows;
    QHash<TimelineBucket, HeadShown> _shownHeads;
    bool _shownSelectionMode = false;
    PaintBox *_axis;
    QList<PaintBox *> _todayLines;
};
