// What the timeline and the to-do list share on top of the lazy column: the footer hint under the
// rows, the row gestures handed to every row, and the selection (selection mode and the selected
// ids) whose change rebuilds the entries.
#pragma once

#include "pages/tasks/lazy_column.h"
#include "pages/tasks/task_row_gestures.h"
#include "core/logic/tasks/task_selection.h"

#include <QSet>

#include <memory>
#include <optional>

class TaskListColumn : public LazyColumn
{
    Q_OBJECT
public:
    // selectedIds none: no row is selected.
    void setSelection(bool selectionMode, std::optional<TaskIdSet> selectedIds);
    bool selectionMode() const { return _selectionMode; }

protected:
    TaskListColumn(QString footerHint, TaskRowGestures gestures, QWidget *parent);

    // Lays the entries out again after a change of what the list shows.
    virtual void rebuild() = 0;
    bool isSelected(qint64 id) const { return _selected && _selected->contains(id); }
    // The footer hint's label under its key.
    QWidget *createFooter(const QString &key);

    static constexpr int kFooterHeight = 46;
    static constexpr Key kFooterKey = Key(1) << 63;

    QString _footerHint;
    std::shared_ptr<TaskRowGestures> _gestures;
    bool _selectionMode = false;
    std::optional<QSet<qint64>> _selected;
};
