// The small pieces every card of a task's detail shares: the card frame of the two placements,
// the card title, the draggable title row with its hover tip, the collapsible body box, the inline
// save button under the in-place editors and the scrim shown while files hover over the window.
#pragma once

#include "pages/task_detail/detail_tap_control.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppText;
class GlassContainer;
class QVariantAnimation;
class QVBoxLayout;

// The frosted frame of the detail cards: level g1, radius 22, padding 16/13/16/14 and 12 below in
// the desktop pane; level g2, radius 15, padding 13/8/13/9 and 7 below on the phone page. No top
// highlight, no blur. key names the card on the desktop only (empty: no key at all).
GlassContainer *detailCardFrame(bool elevated, QWidget *content, const QString &desktopKey);
// The skeleton of a section card: the frame above fills the card widget, and the column inside it
// (no margins, no spacing) is given back to be filled.
QVBoxLayout *detailCardColumn(QWidget *card, bool elevated, const QString &desktopKey);

// The card title: the title (12 px, weight 800, main text colour), two blanks and the side text
// (9 px, weight 600, tertiary text colour) in one line, on one baseline.
class CardTitleText : public QWidget
{
    Q_OBJECT
public:
    CardTitleText(QString title, QString subtitle, QWidget *parent = nullptr);
    void setTexts(QString title, QString subtitle);
    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    // Both runs as one text, as read aloud and as tests compare.
    QString text() const { return _title + QStringLiteral("  ") + _subtitle; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _title;
    QString _subtitle;
};
CardTitleText *cardTitle(const QString &title, const QString &subtitle);

// A section's title row: a drag indicator (15 px, secondary text colour), 6 px and the card title,
// which takes the rest; trailing widgets go after it.
class CardTitleDragRow : public QWidget
{
    Q_OBJECT
public:
    CardTitleDragRow(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &subtitle);
    void addTrailing(QWidget *widget);
    CardTitleText *titleText() const { return _title; }

private:
    CardTitleText *_title;
};

// What a section drag handle finds above itself inside the reorderable section list: the index of
// its section and the drag to start.
class SectionDragScope
{
public:
    virtual ~SectionDragScope() = default;
    virtual int sectionIndex() const = 0;
    virtual void sectionDragStarted(QPoint globalPos) = 0;
    virtual void sectionDragMoved(QPoint globalPos) = 0;
    virtual void sectionDragEnded(QPoint globalPos) = 0;
    virtual void sectionDragCancelled() = 0;

    // The nearest scope above the widget, or none outside the list.
    static SectionDragScope *maybeOf(const QWidget *widget);
};

// The title row made draggable: inside a scope a press starts the drag of its section at once and
// a mouse entering shows the tip "拖拽排序" beside the pointer; outside a scope the row alone.
class SectionDragHandle : public QWidget
{
    Q_OBJECT
public:
    explicit SectionDragHandle(QWidget *row, QWidget *parent = nullptr);
    ~SectionDragHandle() override;
    QWidget *row() const { return _row; }
    // The tip while it is shown (tests).
    QWidget *tip() const { return _tip; }

    // The tip's top-left for a pointer at local (window coordinates) in a window of that size.
    static QPoint tipPosition(QPoint pointerInWindow, QSize windowSize);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showTip(QPoint globalPos);
    void removeTip();

    QWidget *_row;
    QPointer<QWidget> _tip;
    bool _dragging = false;
};

// The body of a card, kept but hidden while collapsed; the height change runs from the top edge
// over 150 ms when collapsing and 250 ms when expanding.
class SectionCollapseBox : public QWidget
{
    Q_OBJECT
public:
    explicit SectionCollapseBox(QWidget *body, QWidget *parent = nullptr);
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return _collapsed; }
    QWidget *body() const { return _body; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void settle();

    QWidget *_body;
    bool _collapsed = false;
    double _progress = 1; // 1: open, 0: collapsed
    QVariantAnimation *_anim;
};

// The pill "保存" under an in-place editor: 34 px high, at least 96 wide, the blue gradient under
// the accent shadow, white 12.5-px bold text.
class DetailInlineSaveButton : public DetailTapControl
{
    Q_OBJECT
public:
    explicit DetailInlineSaveButton(std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The scrim over the section list while files hover over the window: primary tint and border,
// radius 22, a centred pill "松开，添加为任务附件". It never takes the pointer.
class DropHoverScrim : public QWidget
{
    Q_OBJECT
public:
    explicit DropHoverScrim(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
