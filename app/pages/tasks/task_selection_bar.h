// The frosted capsule shown while tasks are selected: a checklist icon, "已选 N 项", a usage hint,
// the pills "全选", "办结", "分享" (only with a share action) and "删除", and a close mark. Each calls
// the action given for it; the bar holds no state of its own.
#pragma once

#include <QWidget>

#include <functional>

class AppText;
class TapBox;

struct TaskSelectionBarActions
{
    std::function<void()> onSelectAll;
    std::function<void()> onExit;
    std::function<void()> onDelete;
    std::function<void()> onComplete;
    std::function<void()> onShare; // empty: no share pill
};

class TaskSelectionBar : public QWidget
{
    Q_OBJECT
public:
    TaskSelectionBar(int count, TaskSelectionBarActions actions, QString hint, QWidget *parent = nullptr);

    void setCount(int count);
    void setHint(const QString &hint);
    // Replaces the actions; the share pill follows whether onShare is given.
    void setActions(TaskSelectionBarActions actions);

    int count() const { return _count; }
    QString hint() const;

    QSize sizeHint() const override;

private:
    void relayoutPills();

    int _count;
    TaskSelectionBarActions _actions;
    AppText *_countText;
    AppText *_hint;
    TapBox *_share;
};
