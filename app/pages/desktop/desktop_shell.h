// The home screen of a wide window: the side navigation, the middle task column and the detail pane
// side by side over a frosted backdrop, with a drag strip after each of the first two. The frame
// lays the panes out from the stored layout (a collapsed pane and its strip are not in the row at
// all), animates width changes except while a strip is dragged, and serves Ctrl/Meta+K (focus the
// search field) and Ctrl/Meta+N (a new task in the short form).
#pragma once

#include "providers/desktop_providers.h"

#include "platform/state/consumer.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QVariantAnimation;
struct AppTheme;
class DesktopSideNav;
class DesktopMidColumn;
class DesktopDetailPane;

// The shell's focus handle of the search field: the field of the middle column registers here, and
// the shortcut moves focus to it while it exists.
class SearchFocusHandle : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void attach(QLineEdit *field) { _field = field; }
    QLineEdit *field() const { return _field; }
    // False when no field is shown (the middle column collapsed).
    bool requestFocus();

private:
    QPointer<QLineEdit> _field;
};

// The one-line search field of the middle column's header: hint "搜索任务…", a leading search icon,
// no clear button. Every edit stores the whole text, blanks included.
class DesktopSearchPill : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopSearchPill(SearchFocusHandle *focus, QWidget *parent = nullptr);
    QLineEdit *field() const { return _field; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFieldColours();

    state::Consumer _consumer {this};
    QLineEdit *_field;
};

// A 6-px strip that resizes the pane before it: drag to change the width, double click to reset.
class DesktopResizer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 6;

    explicit DesktopResizer(QWidget *parent = nullptr);
    void setDragging(bool dragging);
    bool hovered() const { return _hover; }
    // The line's opacity now (0 … 1); it fades in 150 ms.
    double lineOpacity() const { return _opacity; }

Q_SIGNALS:
    void dragStarted();
    void dragUpdated(double dx);
    void dragEnded();
    void doubleTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void fadeTo(double target);

    bool _hover = false;
    bool _dragging = false;
    bool _pressed = false;
    bool _started = false;
    double _lastX = 0;
    double _opacity = 0;
    QVariantAnimation *_fade;
};

class DesktopShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidthAnimationMs = 250;

    explicit DesktopShell(QWidget *parent = nullptr);
    ~DesktopShell() override;

    // Moves keyboard focus into the search field of the middle column (nothing while it is hidden).
    void _focusSearch();
    // The task edit sheet in its short form for a new task; completes when it closes. A second
    // request while one is open is dropped.
    QCoro::Task<> _quickAdd();

    DesktopSideNav *sideNav() const;
    DesktopMidColumn *midColumn() const;
    DesktopDetailPane *detailPane() const { return _detail; }
    SearchFocusHandle *searchFocus() const { return _searchFocus; }
    // The widths the panes have now (mid-animation values included).
    double shownSideWidth() const { return _sideShown; }
    double shownMidWidth() const { return _midShown; }
    bool isAnimatingWidths() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void bind();
    void applyLayout(const DesktopLayoutState &layout);
    void animateWidth(QVariantAnimation *animation, double &shown, double target, bool dragging);
    void relayout();
    void parkMid();
    void unparkMid();

    state::Consumer _consumer {this};
    bool _bound = false;
    DesktopLayoutState _layout;
    SearchFocusHandle *_searchFocus;
    QPointer<DesktopSideNav> _side;
    QPointer<DesktopResizer> _sideStrip;
    QPointer<DesktopMidColumn> _mid;
    // A collapsed column is kept out of the tree, with the theme it was last shown in.
    bool _midParked = false;
    std::unique_ptr<AppTheme> _midStyle;
    QPointer<DesktopResizer> _midStrip;
    DesktopDetailPane *_detail = nullptr;
    double _sideShown = 0;
    double _midShown = 0;
    QVariantAnimation *_sideAnim;
    QVariantAnimation *_midAnim;
    bool _draggingSide = false;
    bool _draggingMid = false;
    bool _quickAddOpen = false;
};
