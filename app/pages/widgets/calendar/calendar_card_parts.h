// The pieces the date-and-time picker card is drawn with: its own red colour set (which does not
// follow the user's accent), the button that shrinks while pressed, the Sunday-first month grid,
// and the horizontal wheels of hour and minute cards with their page controller. They hold no
// picking rules: they draw what the card gives them and report taps and positions back.
#pragma once

#include "design_system/app_palette.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

struct CpStyle
{
    QColor accent;
    QColor accentDeep;
    QColor cancelFill;
    QColor cancelText;
    QColor arrowFill;
    QColor todayRing;
    QColor timeDivider;
    QColor toggleFill;
    QColor toggleBorder;
    QColor wheelFill;

    static CpStyle of(const AppPalette &palette);
};

// A wheel card d pages away from the wheel's position.
double cpCardScale(double d);
double cpCardOpacity(double d);
// The minute wheel's index of a minute: the nearest multiple of five, never past 55.
int cpMinuteIndexOf(int minute);
// Empty cells before the 1st in a Sunday-first grid.
int cpMonthLead(int year, int month);
// A cubic Bézier easing from (0, 0) to (1, 1) through the two control points.
QEasingCurve cpCubic(double x1, double y1, double x2, double y2);

// A tap target that scales its painted content to pressScale while held (140 ms).
class CpPressButton : public QWidget
{
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const QRectF &)>;
    CpPressButton(double pressScale, Painter paint, QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void setPainter(Painter paint);
    bool pressed() const { return _pressed; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setPressed(bool pressed);

    double _pressScale;
    Painter _paint;
    std::function<void()> _onTap;
    bool _pressed = false;
    double _scale = 1;
    QVariantAnimation *_anim;
};

// Six rows of seven cells, Sunday first; day cells are keyed "ccp-day-N".
class CpMonthGrid : public QWidget
{
    Q_OBJECT
public:
    CpMonthGrid(int viewMonth, int year, QDate today, std::function<void(int)> onPick, QWidget *parent = nullptr);

    int viewMonth() const { return _viewMonth; }
    // The selected day (0: none in this month); the disc grows in when it moves to a cell.
    void setSelection(int selMonth, int selDay);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void layoutCells();

    int _viewMonth;
    int _year;
    QList<QWidget *> _cells; // 42, nullptr for the empty ones
};

// The position of one wheel, in pages (fractional while it moves). The card owns it and makes a
// new one only when the wheels' width changes; the wheel only borrows it.
class CpWheelController : public QObject
{
    Q_OBJECT
public:
    CpWheelController(int count, double initialPage, QObject *parent = nullptr);

    double page() const { return _page; }
    int count() const { return _count; }
    void jumpTo(double page);
    // Glides to a whole page over ms, eased out cubically.
    void animateTo(int page, int ms = 300);
    bool isMoving() const;
    void stop();

Q_SIGNALS:
    void pageChanged(double page);
    void settled();

private:
    int _count;
    double _page;
    QVariantAnimation *_anim;
};

// A header line (label and value) above a 96-high wheel of `count` cards, 78 px a slot.
class CpCardRow : public QWidget
{
    Q_OBJECT
public:
    struct Spec
    {
        QString label; // "时" or "分"
        int count = 24;
        int hueStart = 190;
        int hueStep = 14;
        std::function<QString(int)> labelOf; // index → card text
    };
    static constexpr int kSlot = 78;

    CpCardRow(Spec spec, std::function<void(int)> onChanged, QWidget *parent = nullptr);

    void setController(CpWheelController *controller);
    CpWheelController *controller() const { return _controller; }
    void setValueIndex(int index);
    // 0 … 1: the fade of the whole row while the time zone opens.
    void setReveal(double opacity);
    double reveal() const { return _reveal; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    friend class CpWheelView;
    void placeCards();
    void reportPage(double page);

    Spec _spec;
    std::function<void(int)> _onChanged;
    QPointer<CpWheelController> _controller;
    int _reported = -1;
    double _reveal = 1;
    class CpWheelView *_wheel;
    class AppText *_value;
    QList<QWidget *> _cards;
};
