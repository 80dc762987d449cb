// The to-do form of the task list: open rows first (newest registered first, as given), then the
// done group under a header "已完成 N 项" that folds it, then the footer hint. The folded flag is the
// owner's when it passes one (the owner then feeds every change back), else the view's own, which
// starts folded. Rows exist only in view plus a margin, a folded group builds none, and a new list
// refreshes only the rows that changed.
#pragma once

#include "pages/tasks/task_list_column.h"

#include <QDateTime>
#include <QHash>

#include <functional>
#include <optional>

class TodoListView : public TaskListColumn
{
    Q_OBJECT
public:
    // gestures.onToggleDone is the tap on a row's leading circle.
    TodoListView(QString footerHint, TaskRowGestures gestures, QWidget *parent = nullptr);

    void setItems(QList<TaskLineItem> items, QDateTime now);
    // The owner's flag; none lets the view keep its own.
    void setDoneCollapsed(std::optional<bool> collapsed);
    void setOnDoneCollapsedChanged(std::function<void(bool)> callback) { _onCollapsedChanged = std::move(callback); }

    const QList<TaskLineItem> &items() const { return _items; }
    bool doneCollapsed() const { return _ownerCollapsed.value_or(_ownCollapsed); }
    // What a tap on the done header does.
    void toggleDoneCollapsed();

    static Key rowKey(qint64 id) { return Key(id); }

protected:
    QWidget *createEntry(int index) override;
    void updateEntry(QWidget *widget, int index) override;
    bool canReuse(const QWidget *spare, int index) const override;

private:
    struct Spec
    {
        enum Kind { row, doneHeader, footer } kind;
        int item = 0;
        bool hairline = false;
    };
    void rebuild() override;

    QList<TaskLineItem> _items;
    QDateTime _now;
    std::optional<bool> _ownerCollapsed;
    bool _ownCollapsed = true;
    std::function<void(bool)> _onCollapsedChanged;
    QList<Spec> _specs;
    int _doneCount = 0;
};
