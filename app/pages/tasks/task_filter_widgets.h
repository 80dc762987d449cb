// The filter controls of the phone task list: the funnel with its badge of active filters, the
// switch between the timeline and the to-do form, the bar of active filter chips, the floating
// filter panel and the view shown when the filtered list is empty. The chips bar and the panel read
// the filter holders themselves and write them through their notifiers; the page owns the panel's
// open flag.
#pragma once

#include "providers/task_providers.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <functional>

class AppText;
class FilterChipGroup;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;
class TapBox;

// A filter is active when the status is not all, or a category or a department is chosen.
int activeTaskFilterCount(TaskFilter status, const std::optional<QString> &category,
    const std::optional<QString> &department);

// The 34-px round funnel (key "tasks-filter-funnel"), ringed in the primary colour while the count
// is above 0 or the panel is open, with the count as a badge when above 0.
class TaskFunnelButton : public QWidget
{
    Q_OBJECT
public:
    explicit TaskFunnelButton(std::function<void()> onTap, QWidget *parent = nullptr);
    void setState(int activeCount, bool panelOpen);
    int activeCount() const { return _count; }
    bool drawnActive() const { return _count > 0 || _open; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    int _count = 0;
    bool _open = false;
    bool _pressed = false;
};

// The form switch (key "tasks-mode-toggle"), 34 × 27; its tooltip names the other form.
class TaskModeToggle : public QWidget
{
    Q_OBJECT
public:
    explicit TaskModeToggle(std::function<void()> onTap, QWidget *parent = nullptr);
    void setMode(TaskListMode mode);
    TaskListMode mode() const { return _mode; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    TaskListMode _mode = TaskListMode::timeline;
    bool _pressed = false;
};

// The bar of active filters (key "tasks-filter-bar"), hidden while none is active: the category,
// status and department chips in this order, each with a cross that clears that filter. A tap on a
// chip's label calls onTap.
class ActiveFilterChipsBar : public QWidget
{
    Q_OBJECT
public:
    // Follows the holders of the nearest scope: at construction inside one, at the first show, or
    // when the owner calls this after putting it into the tree.
    void bind();
    explicit ActiveFilterChipsBar(std::function<void()> onTap, QWidget *parent = nullptr);
    // The keys of the chips shown, in order.
    QStringList chipKeys() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    state::Consumer _consumer {this};
    bool _bound = false;
    std::function<void()> _onTap;
    QWidget *_row;
    QHBoxLayout *_chips;
};

// The floating filter panel (key "tasks-filter-panel"): "类目", "完成情况" and, with departments,
// "科室", each a group of chips with counts that write their filter at once; "清除筛选" while a filter
// is active. Choosing does not close it.
class TaskFilterPanel : public QWidget
{
    Q_OBJECT
public:
    // Follows the holders of the nearest scope: at construction inside one, at the first show, or
    // when the owner calls this after putting it into the tree.
    void bind();
    TaskFilterPanel(std::function<void()> onClose, std::function<void()> onClear, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    state::Consumer _consumer {this};
    bool _bound = false;
    std::function<void()> _onClose;
    std::function<void()> _onClear;
    FilterChipGroup *_categories;
    FilterChipGroup *_statuses;
    FilterChipGroup *_departments;
    AppText *_deptLabel;
    TapBox *_clear;
};

// "没有符合筛选的任务" with its hint, and "清除筛选" (key "tasks-empty-clear") only with onClear.
class EmptyTimeline : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyTimeline(std::function<void()> onClear = {}, QWidget *parent = nullptr);
    bool hasClear() const;

private:
    TapBox *_clear = nullptr;
};
