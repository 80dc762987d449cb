// The stages of a multi-stage task above its pages: one tab per stage with its progress, the
// "＋ 阶段" tab, and a chevron at either end. A long press on a tab opens the stage actions.
// Also the frame of one stage page, StageCardShell, with its status badge, counts and bar.
#pragma once

#include "core/db/tasks.h"
#include "core/logic/tasks/task_stages.h"

#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class AppText;
class QHBoxLayout;
class QScrollArea;

struct StageTabBarActions
{
    std::function<void(int)> onSelect;
    std::function<void()> onAdd;
    std::function<void(TaskStage)> onRename;
    std::function<void(TaskStage)> onDelete;
    std::function<void()> onPrev; // none: the left chevron is inert
    std::function<void()> onNext;
};

class StageTabBar : public QWidget
{
    Q_OBJECT
public:
    StageTabBar(Task task, TaskStageRecord record, int selected, StageTabBarActions actions, QWidget *parent = nullptr);
    void update(const Task &task, const TaskStageRecord &record, int selected, StageTabBarActions actions);
    // The stage actions sheet for a stage; "rename" or "delete" afterwards, if the bar still stands.
    QCoro::Task<> showStageActions(TaskStage stage);

private:
    void rebuild();

    Task _task;
    TaskStageRecord _record;
    int _selected;
    StageTabBarActions _actions;
    QWidget *_prev;
    QWidget *_next;
    QScrollArea *_scroll;
    QWidget *_strip = nullptr;
};

// The status word of a stage page: "进行中", "已完成", "已结束" or "未开始".
enum class StageBadge { running, finished, ended, notStarted };
StageBadge stageBadgeOf(int pageIndex, int selectedIndex, int progressPercent);
QString stageBadgeText(StageBadge badge);
// "N 附件 · M 子任务 · K 通知单位".
QString stageCountLine(int attachments, int checklistRows, int notices);

class StageCardShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kGap = 18;
    static constexpr int kPageStride = kWidth + kGap;

    StageCardShell(const Task &task, const TaskStageRecord &record, const TaskStage &stage, int index, int selected,
        int attachments, int notices, QWidget *body, QWidget *parent = nullptr);
    void update(const Task &task, const TaskStageRecord &record, const TaskStage &stage, int selected, int attachments,
        int notices);
    QString badgeText() const;
    QString countLine() const;
    int progress() const { return _progress; }
    QWidget *body() const { return _body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _index;
    int _selected = 0;
    int _progress = 0;
    QWidget *_body;
    AppText *_name;
    class StageBadgeChip *_badge;
    AppText *_counts;
    class StageProgressBar *_bar;
};
