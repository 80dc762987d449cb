// The calendar's year view: the heat legend, twelve month cards of day squares filled by how busy
// each day is (the month's head picks the month, a square picks the day), and the year's footer.
#pragma once

#include "core/logic/calendar/calendar_entries.h"

#include <QDate>
#include <QWidget>

#include <functional>

class AppText;
class HeatCell;
class QGridLayout;

class YearHeatBoard : public QWidget
{
    Q_OBJECT
public:
    YearHeatBoard(int columns, std::function<void(int)> onPickMonth, std::function<void(QDate)> onPickDay,
        QWidget *parent = nullptr);

    void setData(int year, const MonthEntryMap &map, QDate today, QDate selected);
    bool compact() const { return _columns < 3; }

private:
    struct MonthParts
    {
        QWidget *card = nullptr;
        AppText *lunar = nullptr;
        class CalPainted *pill = nullptr;
        QWidget *outline = nullptr;
        QList<HeatCell *> cells;
        int total = 0;
    };
    void rebuild();

    int _columns;
    std::function<void(int)> _onPickMonth;
    std::function<void(QDate)> _onPickDay;
    int _year = 0;
    QDate _today;
    QDate _selected;
    MonthEntryMap _map;
    QGridLayout *_grid;
    AppText *_foot;
    QList<MonthParts> _months;
};
