#include "pages/tasks/task_list_column.h"

#include "design_system/components/app_text.h"

TaskListColumn::TaskListColumn(QString footerHint, TaskRowGestures gestures, QWidget *parent)
    : LazyColumn(parent)
    , _footerHint(std::move(footerHint))
    , _gestures(std::make_shared<TaskRowGestures>(std::move(gestures)))
{
    // The column paints nothing of its own, and its rows keep their places from the top when its
    // height changes (a row moves into the folded group): without this, every change of height
    // repainted the whole list in view, the page's background behind it included, though nothing
    // in view had moved.
    setAttribute(Qt::WA_StaticContents);
}

void TaskListColumn::setSelection(bool selectionMode, std::optional<TaskIdSet> selectedIds)
{
    std::optional<QSet<qint64>> next;
    if (selectedIds)
        next = QSet<qint64>(selectedIds->begin(), selectedIds->end());
    if (selectionMode == _selectionMode && next == _selected)
        return;
    _selectionMode = selectionMode;
    _selected = std::move(next);
    rebuild();
}

QWidget *TaskListColumn::createFooter(const QString &key)
{
    auto *footer = new AppText(_footerHint, {10.5, 400}, paletteRole(&AppPalette::textTertiary), this);
    footer->setAlignment(Qt::AlignCenter);
    footer->setObjectName(key);
    footer->setAccessibleName(_footerHint);
    return footer;
}
