// The route "/task-detail": one task on a narrow window. It follows the task's watched row and shows
// a spinner while loading, "加载失败：" and the error, "任务不存在" for a missing task, or the phone
// layout: a top row with the back button and "任务详情", the header card and the detail sections in
// one scrolling list, and the action bar at the bottom.
#pragma once

#include "core/db/tasks.h"

#include "platform/state/consumer.h"

#include <QWidget>

class AppPageBackground;
class QLabel;
class QStackedLayout;
class TaskActionBar;
class TaskDetailModules;
class TaskHeaderCard;

class TaskDetailPage : public QWidget
{
    Q_OBJECT
public:
    explicit TaskDetailPage(qint64 taskId, QWidget *parent = nullptr);
    qint64 taskId() const { return _taskId; }

    TaskHeaderCard *header() const { return _header; }
    TaskDetailModules *modules() const { return _modules; }
    TaskActionBar *actionBar() const { return _bar; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void showMessage(const QString &key, const QString &text, double size);
    void showTask(const Task &task);

    qint64 _taskId;
    state::Consumer _consumer {this};
    bool _bound = false;
    AppPageBackground *_background;
    QWidget *_body = nullptr;
    QWidget *_view = nullptr;
    TaskHeaderCard *_header = nullptr;
    TaskDetailModules *_modules = nullptr;
    TaskActionBar *_bar = nullptr;
};
