// One row of the timeline: the date rail with the task's status node on the timeline axis, the name
// with its marks and due badge, the meta line, and in selection mode the tick. It shows one
// TaskLineItem and changes no data; taps, long presses and right clicks go to the owner.
#pragma once

#include "pages/tasks/task_row_base.h"

class AppText;
class PaintBox;
class RowTitle;

class TaskCard : public TaskRowBase
{
    Q_OBJECT
public:
    TaskCard(TaskLineItem item, std::shared_ptr<const TaskRowGestures> gestures, bool showHairline,
        bool selectionMode, bool selected, QWidget *parent = nullptr);

    // Refreshes the row in place (the owner's update by id).
    void setState(TaskLineItem item, bool showHairline, bool selectionMode, bool selected);

    // The row's height for an item: taller with a meta line.
    static int heightFor(const TaskLineItem &item);

    QSize sizeHint() const override;
    static bool hasMetaLine(const TaskLineItem &item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hoverChanged() override;

private:
    void applyItem();
    void relayout();

    QWidget *_rail;
    AppText *_month;
    AppText *_day;
    AppText *_todayWord;
    PaintBox *_node;
    PaintBox *_main;
    RowTitle *_title;
    PaintBox *_demo;
    PaintBox *_att;
    AppText *_due;
    AppText *_meta;
    PaintBox *_ck;
    PaintBox *_tick;
};
