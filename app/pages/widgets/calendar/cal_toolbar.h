// The small pieces above the calendar's main view: the 日/周/月/年 switcher with its sliding thumb,
// the year › month › day breadcrumb, and the banner of one day's Gregorian and lunar date with its
// solar term and holiday.
#pragma once

#include "core/logic/calendar/calendar_entries.h"
#include "design_system/components/app_text.h"

#include <QDate>
#include <QWidget>

#include <functional>

class AppText;
class QVariantAnimation;

class CalSegmentedSwitcher : public QWidget
{
    Q_OBJECT
public:
    CalSegmentedSwitcher(int height, std::function<void(CalViewMode)> onChanged, QWidget *parent = nullptr);

    void setMode(CalViewMode mode);
    CalViewMode mode() const { return _mode; }
    // The thumb's left edge as it is drawn now (it slides for 240 ms after a change).
    double thumbX() const;

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void markChosen();
    void placeThumb();

    CalViewMode _mode = CalViewMode::month;
    double _pos = 2; // index of the thumb, fractional while sliding
    QVariantAnimation *_slide;
    QWidget *_thumb;
    QList<QWidget *> _segments;
    std::function<void(CalViewMode)> _onChanged;
};

class CalBreadcrumb : public QWidget
{
    Q_OBJECT
public:
    explicit CalBreadcrumb(std::function<void(CalViewMode)> onJump, QWidget *parent = nullptr);

    void setData(CalViewMode mode, int year, int month, const QString &dayLabel);

private:
    QList<class CalChip *> _chips;
};

class LunarBanner : public QWidget
{
    Q_OBJECT
public:
    LunarBanner(double fontSize, QWidget *parent = nullptr);

    void setDate(const QDate &date);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void flow();

    double _fontSize;
    QList<TextSpan> _spans;
    AppText *_text;
    QDate _date;
};
