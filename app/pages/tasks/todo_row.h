// One row of the to-do list: the round check that completes or reopens the task (it takes its own
// tap), the title line with the paper clip, the overdue days and the age of the task, the meta line
// without category colours, and in selection mode the tick.
#pragma once

#include "pages/tasks/task_row_base.h"

#include <QDateTime>

class AppText;
class PaintBox;
class RowTitle;
class TodoDoneTick;

class TodoRow : public TaskRowBase
{
    Q_OBJECT
public:
    TodoRow(TaskLineItem item, QDateTime now, std::shared_ptr<const TaskRowGestures> gestures, bool showHairline,
        bool selectionMode, bool selected, QWidget *parent = nullptr);

    void setState(TaskLineItem item, QDateTime now, bool showHairline, bool selectionMode, bool selected);

    const QDateTime &now() const { return _now; }
    // Not done and in the overdue bucket.
    bool isOverdue() const;

    static int heightFor(const TaskLineItem &item);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hoverChanged() override;

private:
    void applyItem();
    void relayout();

    QDateTime _now;
    TodoDoneTick *_check;
    PaintBox *_main;
    RowTitle *_title;
    PaintBox *_att;
    AppText *_overdue;
    AppText *_rel;
    AppText *_meta;
    AppText *_ck;
    PaintBox *_tick;
};

// The 22-px round check of a to-do row; a tap on it calls its action and does not reach the row.
class TodoDoneTick : public QWidget
{
    Q_OBJECT
public:
    TodoDoneTick(std::function<void()> onTap, QWidget *parent = nullptr);
    void setDone(bool done);
    bool done() const { return _done; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    bool _done = false;
    bool _pressed = false;
};
