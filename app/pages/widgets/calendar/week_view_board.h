// The calendar's week view: the week's total, then one card per day (rows on the phone, seven
// columns on the desktop) with the day's head and every one of its entries, of which only the lines
// in view are built. A tap hands the day to the board.
#pragma once

#include "core/logic/calendar/calendar_entries.h"

#include <QDate>
#include <QWidget>

#include <functional>

class AppText;
class QBoxLayout;

class WeekViewBoard : public QWidget
{
    Q_OBJECT
public:
    WeekViewBoard(bool compact, std::function<void(QDate)> onPickDay, QWidget *parent = nullptr);

    void setData(const QList<QDate> &days, const MonthEntryMap &map, QDate today);

private:
    // One day's card and the parts that follow its entries.
    struct DayParts
    {
        QDate day;
        class GlassContainer *card = nullptr;
        QWidget *empty = nullptr;
        class CalEntryColumn *lines = nullptr;
        QList<DayEntry> raw; // the day's list as the map held it when last shown
        bool built = false;
    };
    void rebuildCards();

    bool _compact;
    std::function<void(QDate)> _onPickDay;
    AppText *_hint;
    QBoxLayout *_cards;
    QList<QDate> _days;
    QDate _today;
    QList<DayParts> _parts;
};
