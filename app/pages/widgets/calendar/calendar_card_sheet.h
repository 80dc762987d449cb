// The card behind CalendarCardPicker::show: a month grid and two wheels (hours; minutes in steps of
// five) with a switch between a set time and none, framed as a 420-wide dialog or a full-width
// sheet. It works inside one year, the initial date's own (now's without one): paging stops at that
// year's January and December, and every pick carries that year, so a deadline of another year is
// never moved into this one.
#pragma once

#include "pages/widgets/calendar/calendar_card_parts.h"
#include "pages/widgets/calendar/calendar_card_picker.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppText;
class QVariantAnimation;

class CalendarCardSheet : public QWidget
{
    Q_OBJECT
public:
    CalendarCardSheet(
        CalendarCardMode mode, std::optional<QDateTime> initial, bool initialTimed, QWidget *parent = nullptr);

    CalendarCardMode mode() const { return _mode; }
    int year() const { return _year; }
    int viewMonth() const { return _viewMonth; }
    int selMonth() const { return _selMonth; }
    int selDay() const { return _selDay; }
    bool timed() const { return _timed; }
    int hour() const { return _hour; }
    int minIndex() const { return _minIndex; }
    QString title() const;
    // The pick "确定" would return now (after reading the wheels).
    CalendarCardPick currentPick();
    CpWheelController *hourController() const { return _hourCtrl; }
    CpWheelController *minuteController() const { return _minuteCtrl; }

    // Closes the enclosing route with the pick, or with nothing.
    void confirm();
    void cancel();

    void switchMonth(int delta);
    void pickDay(int day);
    void toggleTimed();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(class QVBoxLayout *column);
    void buildCalendar(class QVBoxLayout *column);
    void buildTime(class QVBoxLayout *column);
    void buildZone(int width);
    void syncFromWheels();
    void refresh();
    void layoutZone();
    void showGrid(int slideDir);

    CalendarCardMode _mode;
    QDateTime _now;
    int _year;
    int _viewMonth = 0;
    int _selMonth = 0;
    int _selDay = 1;
    int _slideDir = 0;
    bool _timed = false;
    int _hour = 9;
    int _minIndex = 0;
    double _zoneValue = 0;
    QVariantAnimation *_zone = nullptr;
    QPointer<CpWheelController> _hourCtrl;
    QPointer<CpWheelController> _minuteCtrl;
    int _zoneWidth = 0;

    AppText *_title = nullptr;
    AppText *_monthLabel = nullptr;
    QWidget *_gridHost = nullptr;
    QPointer<CpMonthGrid> _grid;
    QPointer<CpMonthGrid> _outgoing;
    QVariantAnimation *_slide = nullptr;
    AppText *_timeSub = nullptr;
    CpPressButton *_toggle = nullptr;
    QWidget *_zoneBox = nullptr;
    CpCardRow *_hourRow = nullptr;
    CpCardRow *_minuteRow = nullptr;
};

// The frame of the card: white (light) or the strongest glass (dark), rounded 28 at the top and,
// as a dialog, at the bottom too.
class CalendarCardPanel : public QWidget
{
    Q_OBJECT
public:
    CalendarCardPanel(CalendarCardSheet *sheet, bool dialog, QWidget *parent = nullptr);

    CalendarCardSheet *sheet() const { return _sheet; }
    bool isDialog() const { return _dialog; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    CalendarCardSheet *_sheet;
    bool _dialog;
    QMargins _padding;
};
