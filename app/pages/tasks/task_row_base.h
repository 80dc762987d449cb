// What the timeline card and the to-do row share: the record with the row's marks (the hairline
// below, selection mode and the selected flag), the gesture handling and hover (the whole row takes a
// tap, a long press through the shared recogniser and a secondary click, shows the clickable cursor
// and tracks the hover; the row's own pieces take no mouse events), and the pieces painted alike:
// the main block's background, the title, the paper clip and the selection tick.
#pragma once

#include "pages/tasks/task_row_gestures.h"

#include <QWidget>

class PaintBox;
class QPainter;
class RowTitle;
struct AppPalette;

namespace ui {
class LongPressRecognizer;
}

class TaskRowBase : public QWidget
{
    Q_OBJECT
public:
    TaskRowBase(TaskLineItem item, std::shared_ptr<const TaskRowGestures> gestures, bool showHairline,
        bool selectionMode, bool selected, QWidget *parent = nullptr);

    const TaskLineItem &item() const { return _item; }
    bool hovered() const { return _hovered; }
    bool showHairline() const { return _hairline; }
    bool selectionMode() const { return _selectionMode; }
    bool selected() const { return _selected; }
    // Selected counts only in selection mode.
    bool effectivelySelected() const { return _selectionMode && _selected; }

protected:
    void setRowState(TaskLineItem item, bool showHairline, bool selectionMode, bool selected);
    virtual void hoverChanged() { }

    // The main block's background: overdue beats selected beats hovered.
    void paintMainBackground(QPainter &p, const QRectF &r, const AppPalette &pal, bool overdue) const;
    // The title in the primary colour, or faded and struck through once done.
    static void showTitle(RowTitle *title, const QString &text, bool done);
    // The paper clip, faded once done.
    static void showAttachmentMark(PaintBox *att, bool hasAttachments, bool done);
    // The tick shown in selection mode, ticked when effectively selected.
    void showSelectionTick(PaintBox *tick) const;

    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // A row that leaves the screen forgets its press and hover: a list may hand it another record.
    void hideEvent(QHideEvent *event) override;

    TaskLineItem _item;
    std::shared_ptr<const TaskRowGestures> _gestures;
    bool _hairline;
    bool _selectionMode;
    bool _selected;

private:
    ui::LongPressRecognizer *_longPress = nullptr;
    bool _pressed = false;
    QPoint _pressAt;
    bool _touchDown = false;
    QPoint _touchAt;
    bool _hovered = false;
};
